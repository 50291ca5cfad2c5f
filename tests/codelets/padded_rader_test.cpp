// Whole transforms whose plans hold padded Rader steps (fftw/padded_rader.c), or FFTW's own
// Rader steps where a case says so (the vector builds run both in fftw/library/rader_vec.c), in
// every build, both directions, against a long-double DFT: within 1e-13 of the output's largest
// element. The planner measures before it takes that step, so each case gives the build a wisdom
// entry naming it for the length (and for sub-lengths with large factors of their own),
// and plans by FFTW's estimate elsewhere; the plan has other bits than FFTW's own Rader
// plan of the length, so the entry was applied.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "copies.h"
#include "whole_transform.h"

namespace {

using cld = std::complex<long double>;

// The transform of x by Bluestein's algorithm over power-of-two transforms, all in long
// double; the chirp's angles from k^2 mod 2n, exact in integers.
std::vector<cld> long_double_dft(const std::vector<cld> &x, int dir) {
  const size_t n = x.size();
  size_t m = 1;
  while (m < 2 * n - 1) m *= 2;
  const long double pi = 3.141592653589793238462643383279502884L;
  auto fft = [m, pi](std::vector<cld> &a, int sign) {
    for (size_t i = 1, j = 0; i < m; ++i) {
      size_t bit = m >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= m; len *= 2) {
      std::vector<cld> w(len / 2);
      for (size_t k = 0; k < len / 2; ++k)
        w[k] = std::polar(1.0L, sign * 2 * pi * (long double)k / (long double)len);
      for (size_t i = 0; i < m; i += len)
        for (size_t k = 0; k < len / 2; ++k) {
          cld u = a[i + k], v = a[i + k + len / 2] * w[k];
          a[i + k] = u + v;
          a[i + k + len / 2] = u - v;
        }
    }
  };
  std::vector<cld> chirp(n), a(m), b(m);
  for (size_t k = 0; k < n; ++k) {
    unsigned long long k2 = (unsigned long long)k * k % (2 * n);
    chirp[k] = std::polar(1.0L, dir * pi * (long double)k2 / (long double)n);
  }
  for (size_t k = 0; k < n; ++k) a[k] = x[k] * chirp[k];
  b[0] = std::conj(chirp[0]);
  for (size_t k = 1; k < n; ++k) b[k] = b[m - k] = std::conj(chirp[k]);
  fft(a, -1);
  fft(b, -1);
  for (size_t k = 0; k < m; ++k) a[k] *= b[k];
  fft(a, 1);
  std::vector<cld> y(n);
  for (size_t k = 0; k < n; ++k) y[k] = a[k] * chirp[k] / (long double)m;
  return y;
}

struct Case {
  int n;
  // The lengths (n and sub-lengths) the wisdom plans by a padded step, and their primes.
  std::vector<std::pair<int, int>> padded;
  int dir;
  // The entries' step: the padded one (node type 8), or FFTW's own Rader step.
  int type = 8;
};

// A wisdom text with an entry (as the planner writes them) for each padded length.
std::string wisdom_for(const wisefft_fftw_copy &b, const Case &c) {
  char *empty = b.export_wisdom_to_string();
  std::string text(empty);
  b.free(empty);
  text.pop_back();
  for (auto [n, p] : c.padded)
    text += " (" + std::to_string(n) + " 529 " + std::to_string(c.dir) + " 0 1 1 " +
            std::to_string(c.type) + " " + std::to_string(p) + " 0)";
  return text + ")";
}

// Whether the copy's plan of c.n (by the wisdom) has at its root the step of c's first entry.
bool root_is_the_entrys_step(const wisefft_fftw_copy &b, const Case &c) {
  std::vector<fftw_complex> in(size_t(c.n)), out(size_t(c.n));
  fftw_plan plan = b.create_plan_specific(
      c.n, fftw_direction(c.dir), FFTW_ESTIMATE | FFTW_USE_WISDOM, in.data(), 1, out.data(), 1);
  if (!plan) return false;
  const fftw_plan_node *root = plan->root;
  const int p = c.padded.front().second;
  const bool is = root->type == FFTW_RADER && root->nodeu.rader.size == p &&
                  (root->nodeu.rader.rader_data->plan->n != p - 1) == (c.type == 8);
  b.destroy_plan(plan);
  return is;
}

class PaddedRader : public ::testing::TestWithParam<Case> {};

TEST_P(PaddedRader, AgreesWithALongDoubleDftWithin1e13OfTheLargestElement) {
  const Case c = GetParam();
  const std::vector<fftw_complex> in = whole_transform_input(c.n);
  std::vector<cld> x(in.size());
  for (int k = 0; k < c.n; ++k) x[k] = cld(in[k].re, in[k].im);
  const std::vector<cld> want = long_double_dft(x, c.dir);
  long double largest = 0;
  for (const cld &y : want) largest = std::max(largest, std::abs(y));

  for (auto [name, build] : {std::pair{"baseline", &wisefft_fftw_baseline},
                             std::pair{"v3", wisefft_fftw_v3}, std::pair{"v4", wisefft_fftw_v4}}) {
    if (!wisefft_fftw_copy_runs(build)) continue;
    ASSERT_EQ(build->import_wisdom_from_string(wisdom_for(*build, c).c_str()), FFTW_SUCCESS);
    EXPECT_TRUE(root_is_the_entrys_step(*build, c)) << name;
    std::vector<fftw_complex> got =
        whole_transform(*build, c.dir, FFTW_ESTIMATE | FFTW_USE_WISDOM, in);
    std::vector<fftw_complex> rader = whole_transform(*build, c.dir, FFTW_ESTIMATE, in);
    ASSERT_EQ(got.size(), size_t(c.n)) << name;
    if (c.type == 8) {
      EXPECT_NE(0, std::memcmp(got.data(), rader.data(), got.size() * sizeof(fftw_complex)))
          << name << ": FFTW's own plan, not the wisdom's";
    }
    long double worst = 0;
    for (int k = 0; k < c.n; ++k)
      worst = std::max(worst, std::abs(cld(got[k].re, got[k].im) - want[k]));
    EXPECT_LE(worst, 1e-13L * largest) << name;
  }
}

// Primes (one with p - 1 a power of two, some with p - 1 not smooth: 10006 = 2 * 5003,
// 999982 = 2 * 31 * 127^2), 2p, pq, p^2, several large factors; steps of 2 and 64
// butterflies, and steps over other padded steps. The vector copies run a Rader step's
// butterflies 4 or 8 at a time and the rest one at a time: steps of 4 to 13 butterflies,
// FFTW's own Rader step (type 3) among them, both directions.
const Case cases[] = {
    {17, {{17, 17}}, -1},
    {4099, {{4099, 4099}}, -1},
    {10007, {{10007, 10007}}, 1},
    {65537, {{65537, 65537}}, -1},
    {999983, {{999983, 999983}}, 1},
    {5914, {{5914, 2957}}, 1},
    {64 * 4099, {{64 * 4099, 4099}}, -1},
    {101 * 103, {{101 * 103, 103}, {101, 101}}, -1},
    {257 * 257, {{257 * 257, 257}, {257, 257}}, 1},
    {37 * 41 * 43, {{37 * 41 * 43, 43}, {37 * 41, 41}, {37, 37}}, -1},
    {17 * 12, {{17 * 12, 17}}, 1},
    {229 * 9, {{229 * 9, 229}}, -1},
    {101 * 8, {{101 * 8, 101}}, -1, FFTW_RADER},
    {101 * 13, {{101 * 13, 101}}, 1, FFTW_RADER},
    {29 * 7, {{29 * 7, 29}}, 1, FFTW_RADER},
    {1009 * 4, {{1009 * 4, 1009}}, -1, FFTW_RADER},
    {23 * 16, {{23 * 16, 23}}, 1, FFTW_RADER},
};

INSTANTIATE_TEST_SUITE_P(Lengths, PaddedRader, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return std::to_string(info.param.n) +
                                  (info.param.type == 8 ? "" : "_fftw_rader") +
                                  (info.param.dir < 0 ? "_forward" : "_backward");
                         });

}  // namespace
