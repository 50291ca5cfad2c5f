// Whole transforms of a sweep of lengths in the v3 and v4 builds (their vector codelets)
// against the baseline build, and against each other where they run the same plan, out of place
// with stride 1 as FFTW_ONE runs them: planned as the module plans (FFTW_MEASURE) at the lengths
// people use most, by FFTW's estimate elsewhere, so that the sweep stays quick. Copyright (C) 2027
// the wisefft developers. GPL-2.0-or-later.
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
#include "required.h"
#include "whole_transform.h"

namespace {

struct Case {
  int n, dir;
  bool measure;
};

std::vector<fftw_complex> transform(const wisefft_fftw_copy &b, const Case &c,
                                    std::vector<fftw_complex> in) {
  return whole_transform(b, c.dir, c.measure ? FFTW_MEASURE : FFTW_ESTIMATE, std::move(in));
}

class Builds : public ::testing::TestWithParam<Case> {};

// The plans are mostly radix-4 to -16 twiddle steps over a 16 to 64 leaf; lengths with
// odd factors and remainders of the vector loops' four and eight; and lengths planned with
// steps of radix 11 to 15, 20 and 25, the codelets the module's build adds to FFTW's, and with
// generic steps (factors 17, 19 and 97).
TEST_P(Builds, VectorBuildsAgreeWithBaselineWithin1e15OfTheLargestElement) {
  const Case c = GetParam();
  std::vector<fftw_complex> in = whole_transform_input(c.n);
  std::vector<fftw_complex> base = transform(wisefft_fftw_baseline, c, in);
  ASSERT_EQ(base.size(), size_t(c.n));
  int tested = 0;
  std::vector<fftw_complex> previous;
  for (auto [name, build] : {std::pair{"v3", wisefft_fftw_v3}, std::pair{"v4", wisefft_fftw_v4}}) {
    if (!wisefft_fftw_copy_runs(build)) {
      EXPECT_FALSE(build && required(name)) << "WISEFFT_REQUIRE says this machine has " << name
                                            << ", yet this processor does not run that build";
      continue;
    }
    ++tested;
    std::vector<fftw_complex> vec = transform(*build, c, in);
    // The same plan: the same arithmetic in lanes of four or eight, the same bits.
    if (!c.measure && !previous.empty()) {
      EXPECT_EQ(0, std::memcmp(vec.data(), previous.data(), vec.size() * sizeof(fftw_complex)))
          << "v3 and v4 differ";
    }
    previous = vec;
    ASSERT_EQ(vec.size(), size_t(c.n)) << name;
    double largest = 0, worst = 0;
    for (int k = 0; k < c.n; ++k) {
      largest = std::max(largest, std::hypot(base[k].re, base[k].im));
      worst = std::max(worst, std::hypot(vec[k].re - base[k].re, vec[k].im - base[k].im));
    }
    EXPECT_LE(worst, 1e-15 * largest) << name;
  }
  if (!tested) GTEST_SKIP() << "no vector build for this processor";
}

const Case cases[] = {
    {2, -1, false},    {4, 1, false},      {12, -1, false},   {28, 1, false},     {64, -1, false},
    {100, 1, false},   {128, -1, false},   {256, 1, true},    {256, -1, true},    {360, -1, false},
    {500, 1, false},   {512, -1, false},   {1000, -1, false}, {1024, 1, true},    {1024, -1, true},
    {1536, 1, false},  {2048, -1, false},  {4096, 1, true},   {4096, -1, false},  {6144, -1, false},
    {8192, 1, false},  {16384, -1, false}, {65536, 1, false}, {65536, -1, false}, {40, 1, false},
    {3000, -1, false}, {143, -1, false},   {1331, 1, false},  {2744, -1, false},  {3375, 1, false},
    {4056, -1, true},  {2310, 1, true},    {1088, -1, true},  {2125, 1, false},   {361, -1, false},
    {776, 1, true},    {1000, -1, true},   {2500, 1, false}};

INSTANTIATE_TEST_SUITE_P(Lengths, Builds, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                           return std::to_string(info.param.n) +
                                  (info.param.dir < 0 ? "_forward" : "_backward") +
                                  (info.param.measure ? "_measured" : "_estimated");
                         });

}  // namespace
