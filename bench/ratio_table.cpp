// The ratio table: what the module costs per call next to FFTW 2 alone, and what wisdom
// saves, from the medians of one run.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench.h"

namespace bench {

// Fills the two maps the tables read, one of medians and one of minimums, both in seconds per
// iteration and keyed by case name. The console output at the end still gets the whole batch
// unchanged, failed runs included.
void MedianReporter::ReportRuns(const std::vector<Run> &runs) {
  for (const Run &run : runs) {
    // A failed run leaves no entry of its own, so a case that never succeeds is missing from the
    // maps and the tables print "-" for it instead of a bogus time.
    if (run.error_occurred) continue;
    // With one repetition there are no aggregates: the run itself is the median.
    bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
    // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
    // second: 250 in microseconds becomes 250 / 1e6 = 2.5e-4 s. Cases registered in different
    // units can then be divided by each other.
    double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    // The function name leaves out the suffixes that the library adds for fixed iterations or
    // repetitions, so a slow case given few runs is still found as "plan/switch/4096".
    if (median || single) medians_[run.run_name.function_name] = seconds;
    bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
    // The "min" aggregate is not a built-in one: it exists for cases registered with
    // ComputeStatistics("min", minimum). A repeated case without it gets a median but no minimum.
    if (least || single) minimums_[run.run_name.function_name] = seconds;
  }
  ConsoleReporter::ReportRuns(runs);
}

namespace {

// A ratio of two medians, or nothing when either case did not run.
struct Ratio {
  bool known = false;
  double value = 0;
};

// Both names are looked up in the same map. A denominator of zero or less also counts as unknown,
// which keeps infinities out of the table. Example: 3e-6 s over 2e-6 s gives 1.5.
Ratio ratio(const std::map<std::string, double> &m, const std::string &top,
            const std::string &bottom) {
  auto t = m.find(top), b = m.find(bottom);
  if (t == m.end() || b == m.end() || b->second <= 0) return {};
  return {true, t->second / b->second};
}

// "1.03", or "1.03 !" when a target (value at most `most`, or at least `least`) is missed.
std::string cell(Ratio r, double most = 0, double least = 0) {
  // An unknown ratio returns before the target check, so a case that did not run is not marked as
  // a miss.
  if (!r.known) return "-";
  char text[48];
  // Fewer decimals as the value grows keep the columns narrow: 1.0342 prints as "1.034", 12.34 as
  // "12.3" and 250.4 as "250".
  const char *fmt = r.value >= 100 ? "%.0f" : r.value >= 10 ? "%.1f" : "%.3f";
  std::snprintf(text, sizeof text, fmt, r.value);
  std::string s = text;
  // A limit of 0 means no target on that side. The unrounded value is compared, so 1.0501 against
  // a limit of 1.05 prints as "1.050 !".
  if ((most > 0 && r.value > most) || (least > 0 && r.value < least)) s += " !";
  return s;
}

// Picks the unit by size, and below 10 us gives a second decimal: 5e-5 s prints as "50.0 us",
// 2.5e-6 s as "2.50 us". A name not in the map gives "-".
std::string seconds(const std::map<std::string, double> &m, const std::string &name) {
  auto it = m.find(name);
  if (it == m.end()) return "-";
  char text[32];
  double s = it->second;
  if (s >= 1)
    std::snprintf(text, sizeof text, "%.2f s", s);
  else if (s >= 1e-3)
    std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  else if (s >= 1e-5)
    std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f us", s * 1e6);
  return text;
}

// Takes the first three fields of the Linux load file at the moment of the call, so the heading
// shows the load when the table is printed. Where the file does not exist, the extraction fails
// and the result is "unknown".
std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string one, five, fifteen;
  if (!(f >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

// Switching between plans made before, and the filter loop, beside one transform.
void print_switch_rows(const std::map<std::string, double> &m) {
  const char *row = "%9s  %-24s  %-13s  %-20s\n";
  std::printf("\n");
  std::printf(row, "switch n", "one switch", "one transform", "switch / transform");
  for (int n : switch_lengths) {
    // This suffix must match the one used when the cases were registered, since the lookups go by
    // the full name. The length 17 * 64 appears as "/1088".
    std::string at = "/" + std::to_string(n);
    // Targets: a tenth of a transform at 4096, 50 us at 1088, 2 us at 64.
    double most = n == 64 ? 2e-6 : n == 17 * 64 ? 50e-6 : 0;
    std::string time = seconds(m, "plan/switch" + at);
    auto it = m.find("plan/switch" + at);
    if (most > 0) {
      char limit[24];
      std::snprintf(limit, sizeof limit, " (<= %.0f us)", most * 1e6);
      // The limit is appended even when the case did not run. With a limit of 50 us, 6.2e-5 s
      // gives "62.0 us ! (<= 50 us)" and a missing case gives "- (<= 50 us)". Wrapping the limit
      // in a std::string is what makes the + a concatenation, as the conditional yields a plain
      // char pointer.
      time += (it != m.end() && it->second > most ? " !" : "") + std::string(limit);
    }
    Ratio r = ratio(m, "plan/switch" + at, "raw" + at);
    std::string per = n == 4096 ? cell(r, 0.1) + " (<= 0.1)" : cell(r);
    std::printf(row, std::to_string(n).c_str(), time.c_str(), seconds(m, "raw" + at).c_str(),
                per.c_str());
  }
  std::printf(row, "filter n", "module", "direct", "module / direct");
  for (int n : filter_lengths) {
    std::string at = "/" + std::to_string(n);
    std::string r = cell(ratio(m, "filter/module" + at, "filter/raw" + at), 1.2) + " (<= 1.2)";
    std::printf(row, std::to_string(n).c_str(), seconds(m, "filter/module" + at).c_str(),
                seconds(m, "filter/raw" + at).c_str(), r.c_str());
  }
}

}  // namespace

// Serves as the callback for the "min" statistic. The empty case needs its own answer because
// dereferencing the end iterator is undefined.
double minimum(const std::vector<double> &v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The word in `what` goes into the heading to name the statistic that `m` holds. With `plans`
// false the output ends after the switch and filter rows, without the plan tables and the legend.
void print_ratio_table(const std::map<std::string, double> &m, const char *what, bool plans) {
  std::printf("\nRatios of %s real times (\"!\" marks a missed target; load average %s)\n\n", what,
              load_average().c_str());
  const char *row = "%9s  %-20s  %-20s  %-10s  %-10s  %-10s  %-8s  %-20s\n";
  std::printf(row, "n", "module/dcomplex", "module/double", "module/dc", "raw+alloc", "raw+fill",
              "raw", "module/dc");
  // Second line of the heading: it holds the denominators for the numerators printed above, so the
  // two rows must keep the same column order.
  std::printf(row, "", "/ raw+alloc", "/ raw+alloc", "/ raw", "/ raw", "/ raw+alloc", "/ fftw3",
              "/ fftw3+alloc");
  for (int n : transform_lengths) {
    std::string at = "/" + std::to_string(n);
    // From 4096 points on the module runs on several threads, against single-threaded FFTW.
    double dcomplex_most = n >= 16384 ? 0.5 : n >= 4096 ? 0.85 : n >= 256 ? 1.05 : 1.5;
    double fftw3_most = n >= 65536 ? 1.0 : 0;
    std::string f3 = cell(ratio(m, "module/dcomplex" + at, "fftw3+alloc" + at), fftw3_most);
    if (fftw3_most > 0) f3 += " (<= 1.00)";
    double double_most = n >= 4096 ? 1.5 : 0;
    std::string dc = cell(ratio(m, "module/dcomplex" + at, "raw+alloc" + at), dcomplex_most);
    std::string db = cell(ratio(m, "module/double" + at, "raw+alloc" + at), double_most);
    char limits[2][24];
    std::snprintf(limits[0], sizeof limits[0], " (<= %.2f)", dcomplex_most);
    // Below 4096 this text reads " (<= 0.00)", and the check on double_most when the row is
    // printed keeps it out of the table.
    std::snprintf(limits[1], sizeof limits[1], " (<= %.2f)", double_most);
    // The strings built in these arguments live until the whole printf statement ends, so their
    // c_str() pointers stay valid while it runs.
    std::printf(row, std::to_string(n).c_str(), (dc + limits[0]).c_str(),
                (db + (double_most > 0 ? limits[1] : "")).c_str(),
                cell(ratio(m, "module/dcomplex" + at, "raw" + at)).c_str(),
                cell(ratio(m, "raw+alloc" + at, "raw" + at)).c_str(),
                cell(ratio(m, "raw+fill" + at, "raw+alloc" + at)).c_str(),
                cell(ratio(m, "raw" + at, "fftw3" + at)).c_str(), f3.c_str());
  }

  print_switch_rows(m);

  if (!plans) return;
  std::printf("\n%9s  %-10s  %-12s  %-18s  %-10s  %-10s  %-18s  %-12s\n", "plan n", "cold",
              "FFTW 3 cold", "cold / FFTW 3", "from file", "in memory", "cold / from file",
              "cold / memory");
  for (int n : plan_lengths) {
    std::string at = "/" + std::to_string(n);
    // Shows what the file saves, so larger is better: 0.5 s cold against 1 ms from the file prints
    // as "500". No target applies.
    std::string file = cell(ratio(m, "plan/cold" + at, "plan/file" + at));
    // Target: a first plan no slower than FFTW 3's (FFTW_MEASURE, no wisdom).
    std::string fftw3 = cell(ratio(m, "plan/cold" + at, "plan/fftw3-cold" + at), 1.0) + " (<= 1)";
    std::printf("%9d  %-10s  %-12s  %-18s  %-10s  %-10s  %-18s  %-12s\n", n,
                seconds(m, "plan/cold" + at).c_str(), seconds(m, "plan/fftw3-cold" + at).c_str(),
                fftw3.c_str(), seconds(m, "plan/file" + at).c_str(),
                seconds(m, "plan/memory" + at).c_str(), file.c_str(),
                cell(ratio(m, "plan/cold" + at, "plan/memory" + at)).c_str());
  }
  // Lengths with a prime factor of 17 or more, whose steps without a twiddle codelet
  // (generic, Rader) come from the file too. Target: 1 ms a plan.
  std::printf("\n%9s  %-20s\n", "prime n", "from file (<= 1 ms)");
  for (int n : prime_factor_lengths) {
    std::string name = "plan/file/" + std::to_string(n);
    auto it = m.find(name);
    std::string time = seconds(m, name) + (it != m.end() && it->second > 1e-3 ? " !" : "");
    std::printf("%9d  %-20s\n", n, time.c_str());
  }
  // FFTW's own 10 ms planner window, in the benchmark's second build of the module.
  if (m.count("plan/cold-10ms/" + std::to_string(plan_lengths[0]))) {
    std::printf("\n%9s  %-12s  %-16s  %-18s  %-26s\n", "plan n", "cold, 10 ms", "from file, 10 ms",
                "cold / 10 ms cold", "from file / 10 ms from file");
    for (int n : plan_lengths) {
      std::string at = "/" + std::to_string(n);
      // Target: a first plan of 4096 or 65536 in a tenth of the time.
      bool cold_target = n == 4096 || n == 65536;
      // Passing 0 turns the target off for the other lengths. At 4096, 0.2 s against 2.5 s gives
      // "0.080 (<= 0.1)" with no mark.
      std::string cold =
          cell(ratio(m, "plan/cold" + at, "plan/cold-10ms" + at), cold_target ? 0.1 : 0);
      std::string file = cell(ratio(m, "plan/file" + at, "plan/file-10ms" + at));
      std::printf("%9d  %-12s  %-16s  %-18s  %-26s\n", n, seconds(m, "plan/cold-10ms" + at).c_str(),
                  seconds(m, "plan/file-10ms" + at).c_str(),
                  (cold + (cold_target ? " (<= 0.1)" : "")).c_str(), file.c_str());
    }
  }
  std::printf(
      "\nraw: fftw_one alone; raw+alloc: with a new output array; raw+fill: that array filled\n"
      "first, as minihost fills an uninitialised result; module: FFTW_ONE through minihost\n"
      "(on several threads from n = 4096 on, unpinned); fftw3+alloc: FFTW 3 with a new\n"
      "output array.\n"
      "cold: first FFTW_MAKE_PLAN of a process without wisdom; FFTW 3 cold: FFTW 3's first\n"
      "plan (FFTW_MEASURE, no wisdom) in a process of its own; from file: first call of a\n"
      "process that imports the wisdom file the cold plan wrote; in memory: a repeated call.\n"
      "10 ms: the same with FFTW's own planner window and clock, where the module times each\n"
      "run of a candidate for 10 us on a nanosecond clock.\n"
      "switch: FFTW_MAKE_PLAN alternating between the directions of n, both planned before;\n"
      "filter: per signal forward plan and transform, multiply, backward plan and transform,\n"
      "through minihost (module) and by FFTW directly into arrays made once (direct).\n");
}

// Any build name other than exactly "baseline" is held to the vector limit, so a new or misspelt
// name gets 0.88 rather than 1.02.
void print_build_ratios(const std::map<std::string, double> &m, const char *build) {
  // raw+alloc runs FFTW's baseline build with the module's plan: a vector build takes at
  // most 0.88 of its time (0.34-0.41 measured); the baseline itself costs the module at
  // most 2 %.
  bool vector = std::strcmp(build, "baseline") != 0;
  double most = vector ? 0.88 : 1.02;
  std::printf(
      "\nOne thread, the module on FFTW's %s build: median module/dcomplex / raw+alloc "
      "(load average %s)\n\n",
      build, load_average().c_str());
  for (int n : {256, 4096, 65536}) {
    std::string at = "/" + std::to_string(n);
    char limit[24];
    std::snprintf(limit, sizeof limit, " (<= %.2f)", most);
    std::printf("%9d  %s%s\n", n,
                cell(ratio(m, "module/dcomplex" + at, "raw+alloc" + at), most).c_str(), limit);
  }
}

void print_fftw3_ratios(const std::map<std::string, double> &m, const char *build) {
  // The vector builds' targets (their vector codelets); the baseline's is to be no slower
  // than before them (2.3-2.9 on Zen 5).
  bool vector = std::strcmp(build, "baseline") != 0;
  std::printf(
      "\nOne thread, the module on FFTW's %s build: median FFTW_ONE / FFTW 3, both into a new "
      "array (load average %s)\n\n",
      build, load_average().c_str());
  for (int n : fftw3_ratio_lengths) {
    std::string at = "/" + std::to_string(n);
    // Order matters here: 16 and 256 are picked out before the general limit of 1.0 up to 65536.
    // Longer lengths and the baseline build get 0, which means a ratio without a target.
    double most = !vector ? 0 : n == 16 ? 1.5 : n == 256 ? 1.2 : n <= 65536 ? 1.0 : 0;
    // Starts empty so that a row without a target prints nothing after its ratio.
    char limit[24] = "";
    if (most > 0) std::snprintf(limit, sizeof limit, " (<= %.2f)", most);
    std::printf("%9d  %s%s\n", n,
                cell(ratio(m, "module/dcomplex" + at, "fftw3+alloc" + at), most).c_str(), limit);
  }
}

// Writes one "name seconds" line per case, the format read_medians() takes back. A space ends the
// name there, so case names must not contain any. If the file cannot be opened, the writes do
// nothing and the result is false.
bool write_medians(const std::map<std::string, double> &m, const std::string &path) {
  std::ofstream out(path, std::ios::trunc);
  out.precision(9);
  for (const auto &[name, seconds] : m) out << name << ' ' << seconds << '\n';
  return bool(out);
}

// A file that cannot be opened gives an empty map, not an error. Reading stops at the first pair
// that does not parse and keeps those before it; of two lines with the same name the later one
// wins.
std::map<std::string, double> read_medians(const std::string &path) {
  std::map<std::string, double> m;
  std::ifstream in(path);
  std::string name;
  double seconds;
  while (in >> name >> seconds) m[name] = seconds;
  return m;
}

// `beside` pairs the label of each run with the path of its saved medians. The entry carrying this
// run's own label is skipped, and so is a run whose file yields nothing, which therefore gets no
// column.
void print_one_thread_table(const std::string &label, const std::map<std::string, double> &m,
                            const std::vector<std::pair<std::string, std::string>> &beside) {
  std::vector<std::pair<std::string, std::map<std::string, double>>> others;
  for (const auto &[name, path] : beside)
    if (name != label) {
      auto other = read_medians(path);
      if (!other.empty()) others.emplace_back(name, std::move(other));
    }
  std::printf(
      "\nOne thread, FFTW_ONE: median us a call of %s, beside the other runs (this / them)\n\n",
      label.c_str());
  std::printf("%9s  %-22s", "n", label.c_str());
  for (const auto &o : others) std::printf("  %-22s  %-8s", o.first.c_str(), "this/it");
  std::printf("\n");
  for (int n : fftw3_ratio_lengths) {
    std::string name = "module/dcomplex/" + std::to_string(n);
    auto us = [&](const std::map<std::string, double> &times) {
      auto it = times.find(name);
      if (it == times.end()) return std::string("-");
      char text[32];
      // Four significant digits suit both short and long transforms: 1.23456e-5 s prints as
      // "12.35".
      std::snprintf(text, sizeof text, "%.4g", it->second * 1e6);
      return std::string(text);
    };
    std::printf("%9d  %-22s", n, us(m).c_str());
    for (const auto &o : others) {
      auto a = m.find(name), b = o.second.find(name);
      // Stays unknown, and prints as "-", unless both runs have this length. ratio() cannot be
      // used because it takes both times from one map, and here they come from two.
      Ratio r;
      if (a != m.end() && b != o.second.end() && b->second > 0) r = {true, a->second / b->second};
      std::printf("  %-22s  %-8s", us(o.second).c_str(), cell(r).c_str());
    }
    std::printf("\n");
  }
}

// Divides case by case, so a value below 1 means this build is the faster one.
void print_comparison(const std::map<std::string, double> &m,
                      const std::map<std::string, double> &other, const std::string &other_name) {
  std::printf("\nThis build's median times divided by those of %s\n\n", other_name.c_str());
  std::printf("%9s  %-10s  %-10s  %-16s  %-14s\n", "n", "raw", "raw+alloc", "module/dcomplex",
              "module/double");
  // Calls cell() without limits, so no value in these tables gets a "!" however slow the case is.
  // A case missing from either run, or with a time of zero in the other, prints "-".
  auto versus = [&](const std::string &name) {
    auto a = m.find(name), b = other.find(name);
    if (a == m.end() || b == other.end() || b->second <= 0) return std::string("-");
    return cell({true, a->second / b->second});
  };
  for (int n : transform_lengths) {
    std::string at = "/" + std::to_string(n);
    std::printf("%9d  %-10s  %-10s  %-16s  %-14s\n", n, versus("raw" + at).c_str(),
                versus("raw+alloc" + at).c_str(), versus("module/dcomplex" + at).c_str(),
                versus("module/double" + at).c_str());
  }
  std::printf("\n%9s  %-10s  %-10s  %-10s\n", "plan n", "cold", "from file", "in memory");
  for (int n : plan_lengths) {
    std::string at = "/" + std::to_string(n);
    std::printf("%9d  %-10s  %-10s  %-10s\n", n, versus("plan/cold" + at).c_str(),
                versus("plan/file" + at).c_str(), versus("plan/memory" + at).c_str());
  }
}

}  // namespace bench
