// FFTW's table of the n roots of unity, as every twiddle factor and Rader root is made
// (fftw/library/twiddle_roots.c), against roots in quadruple precision: each part within
// half an ulp of the exact root and 2^-70 (FFTW's own sin and cos of a rounded angle are
// off by up to ten ulps at these lengths), and the same bits in every build; the tables of
// twiddle and Rader steps hold the same roots.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "codelets.h"
#include "copies.h"
#include "required.h"

namespace {

// Small and prime lengths, the lengths with large factors, powers of two and the
// padded steps' lengths, a prime above 10^6 and 2^21 + 1 (tables of 2^11 roots).
const int lengths[] = {1,     2,     3,     7,      16,     17,      100,    257,
                       1000,  1088,  1234,  2125,   2584,   4099,    10007,  44101,
                       65535, 65536, 65537, 100000, 200704, 1000003, 2097153};

// Every root up to this many, else this many spread over the table.
constexpr int checked = 12000;

class TwiddleRoots : public ::testing::TestWithParam<int> {};

// The table's bits: n complexes.
std::vector<double> roots_of(const codelet_set &set, int n) {
  fftw_twiddle *tw = set.create_twiddle(n, nullptr);
  std::vector<double> w(2 * size_t(n));
  std::memcpy(w.data(), tw->twarray, w.size() * sizeof(double));
  set.destroy_twiddle(tw);
  return w;
}

double allowed(__float128 exact) {
  double x = std::fabs(double(exact));
  return 0.5 * (std::nextafter(x, 2.0) - x) + 0x1p-70;
}

TEST_P(TwiddleRoots, AreWithinHalfAnUlpOfTheExactRoots) {
  const int n = GetParam();
  const std::vector<double> w = roots_of(baseline_codelets, n);
  const int step = n > checked ? n / checked : 1;
  const __float128 two_pi = 8 * atanq(1);
  double worst = 0;  // in units of the allowed error
  for (int k = 0; k < n; k += step) {
    // FFTW's direct table: e^(-2 pi i k / n).
    __float128 angle = two_pi * k / n, re = cosq(angle), im = -sinq(angle);
    double e_re = std::fabs(double(w[2 * size_t(k)] - re)) / allowed(re);
    double e_im = std::fabs(double(w[2 * size_t(k) + 1] - im)) / allowed(im);
    worst = std::fmax(worst, std::fmax(e_re, e_im));
    ASSERT_LE(e_re, 1.0) << "real part of root " << k << ": " << w[2 * size_t(k)];
    ASSERT_LE(e_im, 1.0) << "imaginary part of root " << k << ": " << w[2 * size_t(k) + 1];
  }
  RecordProperty("worst_of_allowed", std::to_string(worst));
}

TEST_P(TwiddleRoots, HaveTheSameBitsInEveryBuild) {
  const int n = GetParam();
  const std::vector<double> baseline = roots_of(baseline_codelets, n);
  int compared = 0;
  for (auto [name, copy, set] : {std::tuple{"v3", wisefft_fftw_v3, &v3_codelets},
                                 std::tuple{"v4", wisefft_fftw_v4, &v4_codelets}}) {
    if (!wisefft_fftw_copy_runs(copy)) {
      EXPECT_FALSE(copy && required(name)) << "WISEFFT_REQUIRE says this machine has " << name
                                           << ", yet this processor does not run that build";
      continue;
    }
    EXPECT_EQ(
        0, std::memcmp(baseline.data(), roots_of(*set, n).data(), baseline.size() * sizeof(double)))
        << wisefft_fftw_copy_name(copy);
    ++compared;
  }
  if (!compared) GTEST_SKIP() << "no vector build runs here";
}

// The roots' bits as this module's tables give them on every platform and FFTW copy (an
// FNV-1a hash of each root's real and imaginary part in turn): a copy whose compiler fused
// a multiply and an add, or whose x87 unit rounded twice, gives others.
struct Hashed {
  int n;
  unsigned long long hash;
};

const Hashed hashed[] = {{17, 0xce5131f362709a8fULL},
                         {4099, 0x2cd678005238bb37ULL},
                         {44101, 0xfee832379b6dfb73ULL},
                         {999983, 0x40db946122e679a3ULL}};

TEST(TwiddleRootBits, AreTheSameOnEveryPlatform) {
  for (const Hashed &h : hashed) {
    const std::vector<double> w = roots_of(baseline_codelets, h.n);
    unsigned long long hash = 1469598103934665603ULL;
    for (double x : w) {
      unsigned long long bits;
      std::memcpy(&bits, &x, sizeof bits);
      hash = (hash ^ bits) * 1099511628211ULL;
    }
    EXPECT_EQ(h.hash, hash) << "the roots of " << h.n;
  }
}

// A twiddle step's table (radix r over m butterflies: W[i r1 + j] = w^(i order[j])) and a
// Rader step's (W[i (r - 1) + j] = w^(i g^j mod r)) hold the roots of the table in order.
struct StepCase {
  int r, m, generator;  // generator 0: the radix's twiddle codelet
};

const StepCase step_cases[] = {{7, 13, 0}, {25, 41, 0}, {64, 3, 0}, {17, 64, 3}, {4099, 3, 2}};

class TwiddleSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(TwiddleSteps, HoldTheRootsOfTheirExponents) {
  const StepCase c = GetParam();
  const int n = c.r * c.m;
  const std::vector<double> roots = roots_of(baseline_codelets, n);
  fftw_codelet_desc rader = {nullptr,    nullptr,     c.r, FFTW_FORWARD,
                             FFTW_RADER, c.generator, 0,   nullptr};
  const fftw_codelet_desc *d =
      c.generator ? &rader : baseline_codelets.twiddle.at({c.r, FFTW_FORWARD});
  const int per_butterfly = c.generator ? c.r - 1 : d->ntwiddle;
  fftw_twiddle *tw = baseline_codelets.create_twiddle(n, d);
  for (int i = 0; i < c.m; ++i)
    for (int j = 0, power = 1; j < per_butterfly; ++j, power = power * c.generator % c.r) {
      const int e = i * (c.generator ? power : d->twiddle_order[j]);
      const fftw_complex &w = tw->twarray[i * per_butterfly + j];
      ASSERT_EQ(0, std::memcmp(&w, &roots[2 * size_t(e)], sizeof w))
          << "butterfly " << i << ", twiddle " << j << " (w^" << e << ")";
    }
  baseline_codelets.destroy_twiddle(tw);
}

INSTANTIATE_TEST_SUITE_P(Steps, TwiddleSteps, ::testing::ValuesIn(step_cases),
                         [](const ::testing::TestParamInfo<StepCase> &info) {
                           return std::to_string(info.param.r) + "x" +
                                  std::to_string(info.param.m) +
                                  (info.param.generator ? "_rader" : "_twiddle");
                         });

INSTANTIATE_TEST_SUITE_P(Lengths, TwiddleRoots, ::testing::ValuesIn(lengths),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param);
                         });

}  // namespace
