// FFTW's table of the n roots of unity, as every twiddle factor and Rader root is made
// (fftw/library/twiddle_roots.c), against roots in quadruple precision: each part within
// half an ulp of the exact root and 2^-70 (FFTW's own sin and cos of a rounded angle are
// off by up to ten ulps at these lengths), and the same bits in every build.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codelets.h"
#include "copies.h"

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
  double worst = 0;  // in units of the allowed error
  for (int k = 0; k < n; k += step) {
    // FFTW's direct table: e^(-2 pi i k / n).
    __float128 angle = 2 * M_PIq * k / n, re = cosq(angle), im = -sinq(angle);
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
  for (auto [copy, set] :
       {std::pair{wisefft_fftw_v3, &v3_codelets}, {wisefft_fftw_v4, &v4_codelets}})
    if (wisefft_fftw_copy_runs(copy)) {
      EXPECT_EQ(0, std::memcmp(baseline.data(), roots_of(*set, n).data(),
                               baseline.size() * sizeof(double)))
          << wisefft_fftw_copy_name(copy);
      ++compared;
    }
  if (!compared) GTEST_SKIP() << "no vector build runs here";
}

INSTANTIATE_TEST_SUITE_P(Lengths, TwiddleRoots, ::testing::ValuesIn(lengths),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param);
                         });

}  // namespace
