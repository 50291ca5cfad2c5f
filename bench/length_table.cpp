// The lengths real data has (--length_ratios): FFTW_ONE on one thread next to FFTW 3 over a
// fixed table of lengths with large prime factors and over lengths drawn at random, with the
// steps of each length's plan and its first plan and plan from the file.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench.h"

namespace bench {

// Smooth lengths, then lengths with prime factors of 17 and up: 2^6 17, 5^3 17, primes
// with p - 1 smooth (65537, 44101) and not (4099, 10007: 10006 = 2 5003), 2p (and 2 617),
// 2^5 229, 2^2 2539, pq (and 2^3 17 19, 3 5 17 257), p^2, a prime above 10^5.
const std::vector<int> fixed_table_lengths = {
    1000, 1200, 12000, 44100, 100000,    1088,  2125,  1234,  2584,      4099,
    5914, 7328, 10007, 10156, 101 * 103, 65535, 44101, 65537, 257 * 257, 100003};

// The same seed and count give the same list in the same order: repeats are skipped, and so are
// lengths the fixed table already has. The loop runs until it has count distinct lengths, so count
// must stay below the number of lengths from 1000 to 100000 outside that table; zero or less gives
// an empty list.
std::vector<int> random_lengths(unsigned seed, int count) {
  std::mt19937 draw(seed);
  std::vector<int> lengths;
  while (int(lengths.size()) < count) {
    // Uniform in [1000, 100000] from the generator's own output, the same on every system
    // (the library's distributions may differ between implementations).
    int n = 1000 + int(draw() % 99001u);
    if (std::find(lengths.begin(), lengths.end(), n) == lengths.end() &&
        std::find(fixed_table_lengths.begin(), fixed_table_lengths.end(), n) ==
            fixed_table_lengths.end())
      lengths.push_back(n);
  }
  return lengths;
}

namespace {

// Trial division, smallest prime first: 2584 gives "2^3 17 19". An n of 1 or less gives an empty
// string.
std::string factors(int n) {
  std::string s;
  for (int p = 2; n > 1; ++p) {
    // No factor below p is left in n here, so once p * p exceeds n, what remains is prime and p
    // jumps straight to it. For 2584, after 2^3 and 17 are divided out n is 19; at p = 18, 19 / 18
    // is 1, so p becomes 19 and the loop ends.
    if (p > n / p) p = n;
    int e = 0;
    while (n % p == 0) n /= p, ++e;
    if (!e) continue;
    if (!s.empty()) s += " ";
    s += std::to_string(p) + (e > 1 ? "^" + std::to_string(e) : "");
  }
  return s;
}

}  // namespace

// Follows the chain of nodes from the root, each case either moving p to the next node or setting
// it to null to stop. A null plan gives an empty string.
std::string plan_steps(const fftw_plan_struct *plan) {
  std::string s;
  for (const fftw_plan_node *p = plan ? plan->root : nullptr; p;) {
    char step[48];
    switch (p->type) {
      case FFTW_NOTW:
        std::snprintf(step, sizeof step, "n%d", p->nodeu.notw.size);
        p = nullptr;
        break;
      case FFTW_TWIDDLE:
        std::snprintf(step, sizeof step, "t%d", p->nodeu.twiddle.size);
        p = p->nodeu.twiddle.recurse;
        break;
      case FFTW_GENERIC:
        std::snprintf(step, sizeof step, "g%d", p->nodeu.generic.size);
        p = p->nodeu.generic.recurse;
        break;
      case FFTW_RADER: {
        // A Rader step of prime r does its convolution through an inner plan, whose length tells
        // the two forms apart: r = 17 with an inner plan of 16 prints "r17", r = 2539 with one of
        // 5082 prints "P2539(5082)".
        int r = p->nodeu.rader.size, inner = p->nodeu.rader.rader_data->plan->n;
        if (inner == r - 1)
          std::snprintf(step, sizeof step, "r%d", r);
        else
          std::snprintf(step, sizeof step, "P%d(%d)", r, inner);
        p = p->nodeu.rader.recurse;
        break;
      }
      // Where an unknown node type keeps its next node isn't known here, so the walk ends and "?"
      // is the last step shown.
      default: std::snprintf(step, sizeof step, "?"); p = nullptr;
    }
    if (!s.empty()) s += " ";
    s += step;
  }
  return s;
}

namespace {

// value means something only when known is true; it is 0 otherwise.
struct Ratio {
  bool known;
  double value;
};

// A missing time on either side, or a bottom that is zero or negative, makes the ratio unknown, so
// nothing is divided by zero.
Ratio ratio(const std::map<std::string, double> &m, const std::string &top,
            const std::string &bottom) {
  auto t = m.find(top), b = m.find(bottom);
  if (t == m.end() || b == m.end() || b->second <= 0) return {false, 0};
  return {true, t->second / b->second};
}

// The unit is chosen before rounding: 0.0012 s prints "1.20 ms", 0.0009996 s prints "1000 us".
std::string time_cell(const std::map<std::string, double> &m, const std::string &name) {
  auto it = m.find(name);
  if (it == m.end()) return "-";
  char text[32];
  if (it->second >= 1e-3)
    std::snprintf(text, sizeof text, "%.2f ms", it->second * 1e3);
  else
    std::snprintf(text, sizeof text, "%.0f us", it->second * 1e6);
  return text;
}

// The rows of one table; returns the ratios that ran.
std::vector<double> print_rows(const std::map<std::string, double> &m,
                               const std::vector<int> &lengths,
                               const std::map<int, std::string> &steps, bool fixed) {
  std::vector<double> ratios;
  std::printf("%9s  %-18s  %-26s  %-12s  %-10s  %-12s  %-12s\n", "n", "factors", "plan", "/ FFTW 3",
              "first plan", "from file", "FFTW 3 first");
  for (int n : lengths) {
    std::string at = "/" + std::to_string(n);
    Ratio r = ratio(m, "module/dcomplex" + at, "fftw3+alloc" + at);
    char cell[32] = "-";
    if (r.known) {
      ratios.push_back(r.value);
      // Targets: primes 4099 and 10007 within 1.2 of FFTW 3.
      bool prime_target = fixed && (n == 4099 || n == 10007);
      // 4099 at 1.25 prints "1.25 ! (<= 1.2)", and at 1.10 "1.10 (<= 1.2)"; other lengths show the
      // bare ratio.
      std::snprintf(cell, sizeof cell, "%.2f%s", r.value,
                    prime_target ? (r.value > 1.2 ? " ! (<= 1.2)" : " (<= 1.2)") : "");
    }
    auto s = steps.find(n);
    std::string file = time_cell(m, "plan/file" + at);
    auto f = m.find("plan/file" + at);
    // Judged on the unrounded time, so 1.001 ms shows as "1.00 ms !".
    if (f != m.end() && f->second > 1e-3) file += " !";
    std::string cold = time_cell(m, "plan/cold" + at);
    Ratio c = ratio(m, "plan/cold" + at, "plan/fftw3-cold" + at);
    // Without a first plan time from FFTW 3 the ratio is unknown and the cell carries no mark.
    if (c.known && c.value > 1) cold += " !";
    std::printf("%9d  %-18s  %-26s  %-12s  %-10s  %-12s  %-12s\n", n, factors(n).c_str(),
                s == steps.end() ? "-" : s->second.c_str(), cell, cold.c_str(), file.c_str(),
                time_cell(m, "plan/fftw3-cold" + at).c_str());
  }
  return ratios;
}

}  // namespace

void print_length_ratios(const std::map<std::string, double> &m, const char *build, unsigned seed,
                         const std::vector<int> &drawn, const std::map<int, std::string> &steps) {
  std::printf(
      "\nOne thread, the module on FFTW's %s build: median FFTW_ONE / FFTW 3, both into a new "
      "array; first plans (FFTW_MAKE_PLAN without wisdom; FFTW 3's FFTW_MEASURE without "
      "wisdom) and plans from the file, each the median of processes of their own\n\n",
      build);
  // The fixed table's ratios are dropped; the summary below covers the drawn lengths alone.
  print_rows(m, fixed_table_lengths, steps, true);
  std::printf("\nLengths drawn at random from 1000 to 100000, seed %u (--length_ratios=%u)\n\n",
              seed, seed);
  std::vector<double> r = print_rows(m, drawn, steps, false);
  // With no ratios there is no middle or last element to read, so the summary is left out.
  if (!r.empty()) {
    // Both the median and r.back(), the worst ratio, rely on this order. An even count averages
    // the middle two: 0.9, 1.0, 1.1 and 1.4 give 1.05.
    std::sort(r.begin(), r.end());
    double median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
    // Counts unrounded ratios, so 1.004 is not within the target though it would print as 1.00.
    size_t within = size_t(std::count_if(r.begin(), r.end(), [](double x) { return x <= 1.0; }));
    std::printf(
        "\n%zu lengths: median %.2f%s (<= 1.0), worst %.2f%s (<= 1.5), %zu at or below 1.0\n",
        r.size(), median, median > 1.0 ? " !" : "", r.back(), r.back() > 1.5 ? " !" : "", within);
  }
  std::printf(
      "\nplan: the plan's steps from the top, as FFTW's executor runs them: tR a twiddle step "
      "of radix R, nN a leaf of N points, gP a generic step, rP FFTW's Rader step (a "
      "convolution of P - 1 points), P<p>(N) a Rader step with its convolution padded to N "
      "points. ! marks a missed target: first plan <= FFTW 3's, from the file <= 1 ms.\n");
}

}  // namespace bench
