// The twiddle factors' table itself (fftw/unit_roots.h), against sines and cosines in long
// double: within half a unit in the last place of the largest factor (2^-53) everywhere,
// and never worse than FFTW's own double sin and cos of the factor's angle, which lose
// accuracy as n grows.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

extern "C" {
#include "unit_roots.h"
}

namespace {

// Whether long double arithmetic here is wider than double (not under valgrind, which
// computes it in double).
bool long_double_is_wider() {
  volatile long double one = 1, tiny = LDBL_EPSILON;
  return one + tiny != one && LDBL_MANT_DIG > DBL_MANT_DIG;
}

class UnitRoots : public ::testing::TestWithParam<int> {};

TEST_P(UnitRoots, AreAsAccurateAsFftwsSinAndCos) {
  if (!long_double_is_wider()) GTEST_SKIP() << "long double computed as double here";
  const int n = GetParam();
  wisefft_unit_roots roots;
  wisefft_make_unit_roots(&roots, n);
  const long double two_pi = 6.283185307179586476925286766559005768L;
  const double fftw_step = 6.2831853071795864769252867665590057683943388 / n;
  double ours = 0, fftws = 0;
  // Every factor up to 2^17 points; beyond, a sample that still visits every table entry.
  const int stride = n <= 1 << 17 ? 1 : 7;
  for (long long k = 0; k < n; k += stride) {
    fftw_complex w;
    wisefft_unit_root(&roots, k, &w);
    long double a = two_pi * (long double)k / (long double)n;
    long double re = std::cos(a), im = -std::sin(a);
    ours = std::max({ours, double(std::fabs(w.re - re)), double(std::fabs(w.im - im))});
    double x = fftw_step * double(k);
    fftws = std::max(
        {fftws, double(std::fabs(std::cos(x) - re)), double(std::fabs(-std::sin(x) - im))});
  }
  // Beyond the table: k reduced mod n.
  fftw_complex a, b;
  wisefft_unit_root(&roots, 3LL * n + 5, &a);
  wisefft_unit_root(&roots, 5 % n, &b);
  EXPECT_EQ(a.re, b.re);
  EXPECT_EQ(a.im, b.im);
  wisefft_free_unit_roots(&roots);
  EXPECT_LE(ours, std::ldexp(1.0, -53)) << "FFTW's sin and cos: " << fftws;
  if (n >= 1000) {
    EXPECT_LE(ours, fftws);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, UnitRoots,
                         ::testing::Values(1, 2, 7, 17, 1000, 4099, 65536, 88200, 999983, 1 << 24),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::to_string(info.param);
                         });

}  // namespace
