// What a plan costs as the wisdom file grows (--wisdom_growth): sessions that plan many
// lengths one after another, cold and then again from the file they wrote, and sessions
// that plan 16 points at new strides with a file of 10 or 10,000 entries. Every session is
// a child process of this program, so that each reads the file once, as a host does.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#endif

namespace {

// Plans made in a session: lengths first, first + 1, ... at stride 1, or 16 points at
// strides first, first + 1, ...
enum class Walk { lengths, strides };

struct Session {
  Walk walk;
  int first, count;
};

std::string session_option(const Session &s) {
  return std::string(s.walk == Walk::lengths ? "lengths:" : "strides:") + std::to_string(s.first) +
         ":" + std::to_string(s.count);
}

bool parse_session(const std::string &text, Session *s) {
  char walk[16];
  if (std::sscanf(text.c_str(), "%15[a-z]:%d:%d", walk, &s->first, &s->count) != 3) return false;
  s->walk = std::string(walk) == "lengths" ? Walk::lengths : Walk::strides;
  return s->first > 0 && s->count > 0 &&
         (s->walk == Walk::lengths || std::string(walk) == "strides");
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::vector<double> slice(const std::vector<double> &v, size_t from, size_t count) {
  from = std::min(from, v.size());
  return {v.begin() + long(from), v.begin() + long(std::min(v.size(), from + count))};
}

// How the children run: this program, the module they load, their CPU (-1: any).
struct Children {
  std::string self, module;
  int pin_cpu;
};

// One session in a child: its calls' seconds, in order; empty when it failed.
std::vector<double> run_session(const Children &c, const Session &s,
                                const std::string &wisdom_file) {
  std::string command = "\"" + c.self + "\" --growth-session=" + session_option(s) +
                        " \"--wisdom=" + wisdom_file + "\" \"--module=" + c.module + "\"";
  if (c.pin_cpu >= 0) command += " --pin_cpu=" + std::to_string(c.pin_cpu);
#if defined(_WIN32)
  command = "\"" + command + "\"";  // cmd.exe strips one pair of quotes
#endif
  std::fflush(nullptr);
  FILE *p = popen(command.c_str(), "r");
  std::vector<double> seconds;
  if (!p) return seconds;
  for (double t; std::fscanf(p, "%lf", &t) == 1;) seconds.push_back(t);
  if (pclose(p) != 0 || int(seconds.size()) != s.count) seconds.clear();
  return seconds;
}

bool write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return out.good();
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The top entry of a 16-point plan at stride 2, at strides from 2 on: what a user who
// plans 16 points at many strides gathers, one entry a stride.
std::string strides_file(const std::string &seed_text, int entries) {
  size_t open = seed_text.find(" (");
  size_t close = seed_text.find(')', open);
  std::string version = seed_text.substr(0, open);
  int n, flags, dir, category, is, os, type, signature, recurse;
  if (open == std::string::npos || close == std::string::npos ||
      std::sscanf(seed_text.c_str() + open, " (%d %d %d %d %d %d %d %d %d)", &n, &flags, &dir,
                  &category, &is, &os, &type, &signature, &recurse) != 9)
    return "";
  std::string text = version;
  char entry[160];
  for (int stride = 2; stride < 2 + entries; ++stride) {
    std::snprintf(entry, sizeof entry, " (%d %d %d %d %d %d %d %d %d)", n, flags, dir, category,
                  stride, stride, type, signature, recurse);
    text += entry;
  }
  return text + ")";
}

double ms(double seconds) { return seconds * 1e3; }

}  // namespace

int bench::run_growth_session(const std::string &walk, const std::string &module,
                              const std::string &wisdom_file) {
  Session s;
  if (!parse_session(walk, &s)) {
    std::fprintf(stderr,
                 "bench: --growth-session takes lengths:FIRST:COUNT or strides:FIRST:COUNT\n");
    return 2;
  }
  set_wisdom_file(wisdom_file);
  if (!load_module(module)) return 1;
  run_on_one_cpu();
  int longest = s.walk == Walk::lengths ? s.first + s.count : 15 * (s.first + s.count) + 1;
  minihost::VarPtr in = minihost::make_array(minihost::DComplex, {longest});
  minihost::VarPtr out = minihost::make_array(minihost::DComplex, {longest});
  minihost::VarPtr dir = minihost::make_scalar(minihost::Long, -1);
  for (int i = 0; i < s.count; ++i) {
    int n = s.walk == Walk::lengths ? s.first + i : 16;
    int stride = s.walk == Walk::lengths ? 1 : s.first + i;
    minihost::VarPtr nv = minihost::make_scalar(minihost::Long, n);
    minihost::VarPtr sv = minihost::make_scalar(minihost::Long, stride);
    auto start = std::chrono::steady_clock::now();
    minihost::CallResult r = minihost::call(
        "FFTW_MAKE_PLAN", {nv.get(), dir.get(), in.get(), sv.get(), out.get(), sv.get()});
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!r.ok()) {
      std::fprintf(stderr, "bench: FFTW_MAKE_PLAN(%d, stride %d): %s\n", n, stride,
                   r.error.c_str());
      return 1;
    }
    std::printf("%.9e\n", took.count());
  }
  return 0;
}

int bench::run_wisdom_growth(const std::string &self, int rounds, int pin_cpu,
                             const std::string &module, const std::string &folder) {
  Children children = {self, module, pin_cpu};
  std::string dir = folder.empty() ? data_dir() : folder + "/";
  const std::vector<int> sizes = {10, 100, 1000};
  // [size]: per round, the cold session's and the session from its file's seconds.
  std::vector<std::vector<std::vector<double>>> cold(sizes.size()), warm(sizes.size());
  std::vector<double> strides_first[2], strides_further[2];  // 10 entries, 10,000 entries

  std::string seed_file = dir + "growth-seed.wisdom";
  std::remove(seed_file.c_str());
  if (run_session(children, {Walk::strides, 2, 1}, seed_file).empty()) return 1;
  const int entries[2] = {10, 10000};
  std::string strides_text[2];
  for (int k = 0; k < 2; ++k) {
    strides_text[k] = strides_file(read_file(seed_file), entries[k]);
    if (strides_text[k].empty()) {
      std::fprintf(stderr, "bench: no entry in %s\n", seed_file.c_str());
      return 1;
    }
  }

  // Rounds interleave the cases, so that a slow spell of the machine falls on all alike.
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < sizes.size(); ++k) {
      std::string file = dir + "growth-" + std::to_string(sizes[k]) + ".wisdom";
      std::remove(file.c_str());
      std::fprintf(stderr, "bench: round %d, %d lengths cold, then from their file\n", round + 1,
                   sizes[k]);
      Session s = {Walk::lengths, 1000, sizes[k]};
      cold[k].push_back(run_session(children, s, file));
      warm[k].push_back(run_session(children, s, file));
      if (cold[k].back().empty() || warm[k].back().empty()) return 1;
    }
    for (int k = 0; k < 2; ++k) {
      std::string file = dir + "growth-strides-" + std::to_string(entries[k]) + ".wisdom";
      if (!write_file(file, strides_text[k])) return 1;
      std::vector<double> t = run_session(children, {Walk::strides, 20000, 51}, file);
      if (t.empty()) return 1;
      strides_first[k].push_back(t[0]);
      std::vector<double> further = slice(t, 1, t.size());
      strides_further[k].insert(strides_further[k].end(), further.begin(), further.end());
    }
  }

  // Medians over every round: a session's first call reads the file and is left out of a
  // plan's cost; from the file, the lengths 1001 to 1009 stand for every size, so that
  // only the file's size differs.
  std::printf(
      "\nPlans as the wisdom file grows: lengths 1000, 1001, ... forward, stride 1, %d rounds\n",
      rounds);
  std::printf("%-8s %14s %14s %14s %16s %16s\n", "lengths", "text (KB)", "first call", "from file",
              "cold, first 10%", "cold, last 10%");
  std::vector<double> from_file(sizes.size()), early(sizes.size()), late(sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) {
    std::vector<double> first, warm_all, early_all, late_all;
    size_t tenth = std::max<size_t>(1, size_t(sizes[k]) / 10);
    for (int round = 0; round < rounds; ++round) {
      first.push_back(warm[k][round][0]);
      std::vector<double> w = slice(warm[k][round], 1, 9);
      warm_all.insert(warm_all.end(), w.begin(), w.end());
      std::vector<double> e = slice(cold[k][round], 1, tenth);
      early_all.insert(early_all.end(), e.begin(), e.end());
      std::vector<double> l = slice(cold[k][round], size_t(sizes[k]) - tenth, tenth);
      late_all.insert(late_all.end(), l.begin(), l.end());
    }
    from_file[k] = median(warm_all);
    early[k] = median(early_all);
    late[k] = median(late_all);
    std::string file = dir + "growth-" + std::to_string(sizes[k]) + ".wisdom";
    std::printf("%-8d %14.1f %11.3f ms %11.3f ms %13.3f ms %13.3f ms\n", sizes[k],
                double(read_file(file).size()) / 1024, ms(median(first)), ms(from_file[k]),
                ms(early[k]), ms(late[k]));
  }
  std::printf("\n16 points at new strides, with a file of 10 and of 10,000 entries, %d rounds\n",
              rounds);
  std::printf("%-8s %14s %20s %22s\n", "entries", "file (KB)", "first plan", "further cold plan");
  for (int k = 0; k < 2; ++k)
    std::printf("%-8d %14.1f %17.3f ms %19.3f ms\n", entries[k],
                double(strides_text[k].size()) / 1024, ms(median(strides_first[k])),
                ms(median(strides_further[k])));

  double warm_ratio = from_file[2] / from_file[0], cold_ratio = late[2] / early[2];
  double strides_ratio = median(strides_further[1]) / median(strides_further[0]);
  double first_ms = ms(median(strides_first[1]));
  std::printf(
      "\nGoals: from a file of 1000 / of 10: %.2f (<= 1.5); cold, last hundred / first "
      "hundred of 1000: %.2f (<= 1.5);\n       10,000 entries: first plan %.1f ms (<= 50), "
      "a further cold plan / its cost with 10 entries: %.2f (<= 1.5)\n",
      warm_ratio, cold_ratio, first_ms, strides_ratio);
  return 0;
}
