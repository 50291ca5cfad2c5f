// Do plans chosen with the module's planner window run as fast as those FFTW's own 10 ms
// window chooses on a quiet CPU, when the module plans quietly too or beside a busy loop?
// (--plan_quality=R [--plan_busy], make bench-plans)
//
// Cold plans: R rounds, each planning every length in both directions with each window
// once, in a new random order, every plan the first FFTW_MAKE_PLAN of a child process
// without a wisdom file (the module on its baseline build, and its second build with the
// 10 ms window). Each
// child returns the wisdom text of its plan. Then, length by length, this program's own
// FFTW makes every plan again from its wisdom alone (imported into empty wisdom, forgotten
// again once the plan is made: a plan outlives its wisdom), and times all of them in
// interleaved rounds, each round in a new order, on the same arrays. A plan's time is the
// median of its rounds; it is compared with the median time of the 10 ms plans of its
// length and direction.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bench.h"
#include "minihost.h"

namespace bench {

namespace {

const std::vector<int> default_lengths = {256, 17 * 64, 4096, 65536, 1048576};
const char *const window_names[2] = {"module's", "10 ms"};
constexpr int timing_rounds = 31;
constexpr double batch_seconds = 0.005;  // one timed batch of runs of a plan, at least
// The statistics of a plan's rounds: the median, and the fastest round, which other
// processes on the CPU can only make slower.
const char *const statistic_names[2] = {"median", "fastest-round"};

struct Plan {
  int n, dir, window;    // window: 0 the module's, 1 FFTW's own
  double cold = 0;       // seconds of the cold FFTW_MAKE_PLAN
  std::string wisdom;    // what it returned
  std::string shape;     // fftw_fprint_plan's description of the plan
  double run[2] = {};    // seconds of one transform, by statistic
  double ratio[2] = {};  // run / the median run of the 10 ms plans of n and dir
};

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string describe(fftw_plan plan) {
  std::string text;
  FILE *f = std::tmpfile();
  if (!f) return text;
  fftw_fprint_plan(f, plan);
  std::rewind(f);
  char buf[1024];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
  std::fclose(f);
  return text;
}

// The plan its wisdom describes, made by this program's FFTW without measuring.
fftw_plan plan_from_wisdom(Plan &p, fftw_complex *in, fftw_complex *out) {
  fftw_forget_wisdom();
  if (fftw_import_wisdom_from_string(p.wisdom.c_str()) != FFTW_SUCCESS) {
    std::fprintf(stderr, "plan quality: the wisdom of a cold plan of %d does not import\n", p.n);
    return nullptr;
  }
  char *before = fftw_export_wisdom_to_string();
  fftw_plan plan = fftw_create_plan_specific(p.n, static_cast<fftw_direction>(p.dir),
                                             FFTW_MEASURE | FFTW_USE_WISDOM, in, 1, out, 1);
  char *after = fftw_export_wisdom_to_string();
  if (std::strcmp(before, after) != 0)
    std::fprintf(stderr, "plan quality: warning: a plan of %d measured again\n", p.n);
  fftw_free(before);
  fftw_free(after);
  fftw_forget_wisdom();
  if (plan) p.shape = describe(plan);
  return plan;
}

// Times the plans of one length, all on the same arrays, in interleaved rounds.
bool time_plans(std::vector<Plan *> &plans, int n) {
  size_t bytes = sizeof(fftw_complex) * size_t(n);
  auto *in = static_cast<fftw_complex *>(fftw_malloc(bytes));
  auto *out = static_cast<fftw_complex *>(fftw_malloc(bytes));
  std::vector<fftw_plan> made;
  for (Plan *p : plans) {
    made.push_back(plan_from_wisdom(*p, in, out));
    if (!made.back()) return false;
  }
  for (int k = 0; k < n; ++k) {  // after planning, which writes the arrays
    c_re(in[k]) = std::sin(0.1 * k);
    c_im(in[k]) = std::cos(0.37 * k);
  }
  double start = now();
  fftw_one(made[0], in, out);
  int runs = std::max(1, int(batch_seconds / std::max(now() - start, 1e-9)));
  std::vector<std::vector<double>> times(plans.size());
  std::vector<size_t> order(plans.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::mt19937 shuffler{unsigned(n)};
  for (int round = 0; round < timing_rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffler);
    for (size_t i : order) {
      start = now();
      for (int r = 0; r < runs; ++r) fftw_one(made[i], in, out);
      times[i].push_back((now() - start) / runs);
    }
  }
  for (size_t i = 0; i < plans.size(); ++i) {
    plans[i]->run[0] = median(times[i]);
    plans[i]->run[1] = *std::min_element(times[i].begin(), times[i].end());
    fftw_destroy_plan(made[i]);
  }
  fftw_free(in);
  fftw_free(out);
  return true;
}

std::string seconds_text(double s) {
  char text[32];
  if (s >= 1)
    std::snprintf(text, sizeof text, "%.2f s", s);
  else
    std::snprintf(text, sizeof text, "%.0f ms", s * 1e3);
  return text;
}

// One row per length: either window's plans against the 10 ms plans, and the cold times.
void print_table(const std::vector<Plan> &all, const std::vector<int> &lengths, int statistic) {
  std::printf(
      "\nPlans chosen with the module's planner window and FFTW's own 10 ms, %d plans of each\n"
      "length and window; a plan's time (%s of %d interleaved rounds) / the median\n"
      "time of the 10 ms plans of its length and direction (\"!\" marks a missed target)\n\n",
      int(all.size() / lengths.size() / 2), statistic_names[statistic], timing_rounds);
  const char *row = "%8s  %-15s  %-15s  %-6s  %-7s  %-7s  %-6s  %-9s  %-9s  %-15s\n";
  std::printf(row, "", "module's plans", "", "", "10 ms", "", "", "cold plan", "", "");
  std::printf(row, "n", "median", "worst", "shapes", "median", "worst", "shapes", "module", "10 ms",
              "module / 10 ms");
  for (int n : lengths) {
    std::vector<double> ratios[2], colds[2];
    std::set<std::string> shapes[2];
    for (const Plan &p : all) {
      if (p.n != n) continue;
      ratios[p.window].push_back(p.ratio[statistic]);
      colds[p.window].push_back(p.cold);
      shapes[p.window].insert(std::to_string(p.dir) + p.shape);
    }
    double worst[2] = {*std::max_element(ratios[0].begin(), ratios[0].end()),
                       *std::max_element(ratios[1].begin(), ratios[1].end())};
    double mid = median(ratios[0]), cold = median(colds[0]) / median(colds[1]);
    char a[32], b[32], c[32], d[32], e[32];
    std::snprintf(a, sizeof a, "%.3f%s (<= 1.03)", mid, mid > 1.03 ? " !" : "");
    std::snprintf(b, sizeof b, "%.3f%s (<= %.2f)", worst[0], worst[0] > worst[1] ? " !" : "",
                  worst[1]);
    std::snprintf(c, sizeof c, "%.3f", median(ratios[1]));
    std::snprintf(d, sizeof d, "%.3f", worst[1]);
    std::snprintf(e, sizeof e, "%.3f", cold);
    std::printf(row, std::to_string(n).c_str(), a, b, std::to_string(shapes[0].size()).c_str(), c,
                d, std::to_string(shapes[1].size()).c_str(), seconds_text(median(colds[0])).c_str(),
                seconds_text(median(colds[1])).c_str(), e);
  }
  std::printf(
      "\nshapes: how many different plans (fftw_fprint_plan) the cold plans of that window\n"
      "chose, both directions together. cold plan: median seconds of the first FFTW_MAKE_PLAN\n"
      "of a process without a wisdom file.\n");
}

void print_plans(const std::vector<Plan> &all) {
  std::printf(
      "\nEvery plan, by length and direction (the same letter: the same plan), its time and\n"
      "ratio by the median and by the fastest round:\n");
  std::vector<std::string> seen;  // the shapes of one length and direction
  for (size_t i = 0; i < all.size(); ++i) {
    const Plan &p = all[i];
    if (i == 0 || all[i - 1].n != p.n || all[i - 1].dir != p.dir) seen.clear();
    size_t shape = std::find(seen.begin(), seen.end(), p.shape) - seen.begin();
    if (shape == seen.size()) seen.push_back(p.shape);
    std::printf("%8d  %+d  %-5s  cold %-8s  plan %c  %10.3f us  %.3f  %10.3f us  %.3f\n", p.n,
                p.dir, window_names[p.window], seconds_text(p.cold).c_str(), char('A' + shape % 26),
                p.run[0] * 1e6, p.ratio[0], p.run[1] * 1e6, p.ratio[1]);
  }
}

// Every plan's wisdom, to time the same plans again (--plan_quality_file): lines
// "n dir window cold-seconds wisdom", window 0 for the module's, 1 for 10 ms.
void write_plans(const std::vector<Plan> &all, const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return;
  for (const Plan &p : all)
    std::fprintf(f, "%d %d %d %.6g %s\n", p.n, p.dir, p.window, p.cold, p.wisdom.c_str());
  std::fclose(f);
}

bool read_plans(const std::string &path, std::vector<Plan> *all) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Plan p{};
    int used = 0;
    if (std::sscanf(line.c_str(), "%d %d %d %lf %n", &p.n, &p.dir, &p.window, &p.cold, &used) < 4 ||
        p.window < 0 || p.window > 1)
      return false;
    p.wisdom = line.substr(size_t(used));
    all->push_back(p);
  }
  return !all->empty();
}

#if defined(_WIN32)
void start_busy_loop() { std::fprintf(stderr, "plan quality: no busy loop on Windows\n"); }
void stop_busy_loop() {}
#else
pid_t busy_loop = 0;
// A process spinning on the CPUs this one may use (the planning CPU), as another session's
// work would.
void start_busy_loop() {
  busy_loop = fork();
  if (busy_loop == 0)
    for (volatile unsigned long spin = 0;; spin = spin + 1) {
    }
}
void stop_busy_loop() {
  if (busy_loop > 0) kill(busy_loop, SIGKILL), waitpid(busy_loop, nullptr, 0);
  busy_loop = 0;
}
#endif

// Plans every length in both directions with either window, `rounds` times; with `busy`,
// the module's plans beside a busy loop, FFTW's own on the quiet CPU.
bool plan_cold(int rounds, const std::vector<int> &lengths, bool busy, std::vector<Plan> *all) {
  const std::string modules[2] = {minihost::default_module_path(), module_10ms_path()};
  if (modules[1].empty()) {
    std::fprintf(stderr, "plan quality: this build has no module with FFTW's 10 ms window\n");
    return false;
  }
  const std::string file = data_dir() + "quality.wis";
  std::mt19937 shuffler{2026};
  for (int round = 1; round <= rounds; ++round) {
    std::vector<Plan> batch;
    for (int n : lengths)
      for (int dir : {-1, 1})
        for (int window : {0, 1}) batch.push_back({n, dir, window, 0, "", "", {}, {}});
    std::shuffle(batch.begin(), batch.end(), shuffler);
    for (Plan &p : batch) {
      std::remove(file.c_str());
      if (busy && p.window == 0) start_busy_loop();
      bool planned = plan_in_child(p.n, p.dir, modules[p.window], file, &p.cold, &p.wisdom);
      stop_busy_loop();
      if (!planned) {
        std::fprintf(stderr, "plan quality: the planning child failed\n");
        return false;
      }
      std::fprintf(stderr, "plan quality: round %d of %d: n = %d, dir %+d, %s window: %s\n", round,
                   rounds, p.n, p.dir, window_names[p.window], seconds_text(p.cold).c_str());
      all->push_back(p);
    }
  }
  std::remove(file.c_str());
  return true;
}

}  // namespace

int run_plan_quality(int rounds, std::vector<int> lengths, const std::string &plans_file,
                     bool busy) {
  if (lengths.empty()) lengths = default_lengths;
    // The module plans on its baseline build, as the 10 ms module and this program's FFTW
    // do: plans measured on the v3 build's codelets would be timed on other code here.
#if defined(_WIN32)
  _putenv_s("WISEFFT_CPU", "baseline");
#else
  setenv("WISEFFT_CPU", "baseline", 1);
#endif
  run_on_one_cpu();
  std::vector<Plan> all;
  if (!plans_file.empty()) {
    if (!read_plans(plans_file, &all)) {
      std::fprintf(stderr, "plan quality: no plans in %s\n", plans_file.c_str());
      return 1;
    }
    lengths.clear();
    for (const Plan &p : all)
      if (std::find(lengths.begin(), lengths.end(), p.n) == lengths.end()) lengths.push_back(p.n);
  } else {
    if (!plan_cold(rounds, lengths, busy, &all)) return 1;
  }
  std::sort(all.begin(), all.end(), [](const Plan &a, const Plan &b) {
    return a.n != b.n ? a.n < b.n : a.dir != b.dir ? a.dir < b.dir : a.window < b.window;
  });
  for (int n : lengths) {
    std::fprintf(stderr, "plan quality: timing the plans of %d\n", n);
    std::vector<Plan *> plans;
    for (Plan &p : all)
      if (p.n == n) plans.push_back(&p);
    if (!time_plans(plans, n)) return 1;
    for (int dir : {-1, 1})
      for (int statistic : {0, 1}) {
        std::vector<double> reference;
        for (Plan *p : plans)
          if (p->dir == dir && p->window == 1) reference.push_back(p->run[statistic]);
        double ref = median(reference);
        for (Plan *p : plans)
          if (p->dir == dir) p->ratio[statistic] = p->run[statistic] / ref;
      }
  }
  std::sort(lengths.begin(), lengths.end());
  for (int statistic : {0, 1}) print_table(all, lengths, statistic);
  print_plans(all);
  if (plans_file.empty()) write_plans(all, data_dir() + "quality-plans.txt");
  return 0;
}

}  // namespace bench
