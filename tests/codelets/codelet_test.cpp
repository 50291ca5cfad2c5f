// FFTW's codelets in each build the module carries, against the definition: the v3 and v4
// builds' vector codelets (fftw/generator/codelet_gen.cpp) at every radix and direction, with the
// vector loop for dist 1 and for other dist and its remainder, and their leaves on 4 (8)
// transforms, on unaligned arrays and strides. Data the codelet must not touch is checked
// to stay as it was, and a call on all butterflies must give the bits of calls on fewer at
// a time, split where threads split them. Copyright (C) 2027 the wisefft developers.
// GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codelets.h"
#include "copies.h"
#include "required.h"

namespace {

using cld = std::complex<long double>;

// The build under test, or null when this processor cannot run it.
const codelet_set *codelets_of(const std::string &build) {
  if (build == "baseline") return &baseline_codelets;
  if (build == "v3") return wisefft_fftw_copy_runs(wisefft_fftw_v3) ? &v3_codelets : nullptr;
  return wisefft_fftw_copy_runs(wisefft_fftw_v4) ? &v4_codelets : nullptr;
}

// A case in one build (the first of its parameters), skipped where the processor does not
// run that build.
template <typename Param>
class InBuild : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    const std::string &build = std::get<0>(this->GetParam());
    set = codelets_of(build);
    if (set) return;
    if (!(build == "v3" ? wisefft_fftw_v3 : wisefft_fftw_v4))
      GTEST_SKIP() << "no " << build << " build here";
    if (build == "v3") SKIP_FOR_WANT_OF("v3") << "this processor does not run the v3 build";
    SKIP_FOR_WANT_OF("v4") << "this processor does not run the v4 build";
  }
  const codelet_set *set = nullptr;
};

// Random values in [-1, 1), the same for a seed on every platform.
std::vector<double> random_doubles(size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::vector<double> v(n);
  for (double &x : v) x = double(gen() >> 11) * 0x1p-52 - 1.0;
  return v;
}

cld at(const double *p, size_t k) { return cld(p[2 * k], p[2 * k + 1]); }

// The largest deviation of `got` from `want`, relative to want's largest element.
double relative_error(const std::vector<cld> &got, const std::vector<cld> &want) {
  long double worst = 0, largest = 0;
  for (size_t k = 0; k < want.size(); ++k) {
    worst = std::max(worst, std::abs(got[k] - want[k]));
    largest = std::max(largest, std::abs(want[k]));
  }
  return double(worst / largest);
}

// The r-point DFT of x, in the codelet's direction.
std::vector<cld> dft(const std::vector<cld> &x, int dir) {
  const size_t r = x.size();
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<cld> y(r);
  for (size_t k = 0; k < r; ++k)
    for (size_t j = 0; j < r; ++j) {
      long double a = dir * 2 * pi * (long double)((j * k) % r) / r;
      y[k] += x[j] * cld(std::cos(a), std::sin(a));
    }
  return y;
}

// Rounding of a 64-point codelet against a long-double reference stays below this.
constexpr double tolerance = 1e-15;

struct Layout {
  const char *name;
  int m, dist;
  int gap;     // iostride beyond m * dist, in complex elements
  int offset;  // doubles between an aligned buffer's start and the array's

  int iostride() const { return m * dist + gap; }
  // Room for radix r's last butterfly's last element, and one element beyond it.
  size_t complexes(int r) const { return size_t((r - 1) * iostride() + (m - 1) * dist + 2); }
};

// The vector loop takes 4 (v3) or 8 (v4) butterflies a step, adjacent when dist is 1.
const Layout twiddle_layouts[] = {
    {"one", 1, 1, 0, 0},
    {"four", 4, 1, 0, 0},
    {"seven_odd_m", 7, 1, 0, 0},
    {"nine_unaligned", 9, 1, 3, 1},
    {"twelve_off_by_one_complex", 12, 1, 1, 2},
    {"seventeen_unaligned", 17, 1, 2, 1},
    {"dist2", 6, 2, 5, 0},
    {"dist3_unaligned", 5, 3, 0, 1},
    {"dist2_eighteen", 18, 2, 3, 0},
};

using TwiddleParam = std::tuple<std::string, int, int, Layout>;

class Twiddle : public InBuild<TwiddleParam> {};

// Runs the codelet on a buffer laid out as `l`, its twiddles `w` in FFTW's order laid out
// as the build's codelets read them, in calls of m_per_call butterflies (the last, the
// rest); returns the whole buffer afterwards.
std::vector<double> run_twiddle(const codelet_set &set, const fftw_codelet_desc *d, const Layout &l,
                                const std::vector<double> &data, std::vector<double> w,
                                int m_per_call) {
  std::vector<double> buffer(data);
  auto *a = reinterpret_cast<fftw_complex *>(buffer.data() + l.offset);
  const int r = d->size, iostride = l.iostride();
  auto *codelet = reinterpret_cast<fftw_twiddle_codelet *>(d->codelet);
  auto *tw = reinterpret_cast<fftw_complex *>(w.data());
  if (set.twiddle_blocks) set.twiddle_blocks(tw, l.m, r - 1);
  for (int i = 0; i < l.m; i += m_per_call)
    codelet(a + i * l.dist, tw + i * (r - 1), iostride, std::min(m_per_call, l.m - i), l.dist);
  return buffer;
}

TEST_P(Twiddle, MatchesTheDefinitionAndTouchesOnlyItsButterflies) {
  auto [build, r, dir, l] = GetParam();
  const fftw_codelet_desc *d = set->twiddle.at({r, dir});
  ASSERT_EQ(d->size, r);
  ASSERT_EQ(d->dir, dir);
  ASSERT_EQ(d->type, FFTW_TWIDDLE);
  const int iostride = l.iostride();
  std::vector<double> data = random_doubles(2 * l.complexes(r) + 4, 1000u + r);
  std::vector<double> w = random_doubles(2 * size_t(l.m) * (r - 1), 2000u + r);
  std::vector<double> out = run_twiddle(*set, d, l, data, w, l.m);

  const double *in0 = data.data() + l.offset, *out0 = out.data() + l.offset;
  std::vector<bool> touched(out.size(), false);
  for (int i = 0; i < l.m; ++i) {
    std::vector<cld> x(r), got(r);
    for (int j = 0; j < r; ++j) {
      size_t k = size_t(i * l.dist + j * iostride);
      x[j] = at(in0, k);
      got[j] = at(out0, k);
      touched[2 * k + l.offset] = touched[2 * k + 1 + l.offset] = true;
    }
    for (int t = 0; t < r - 1; ++t) {
      cld tw = at(w.data(), size_t(i * (r - 1) + t));
      int j = d->twiddle_order[t];
      x[j] *= dir == FFTW_FORWARD ? tw : std::conj(tw);
    }
    EXPECT_LE(relative_error(got, dft(x, dir)), tolerance) << "butterfly " << i;
  }
  for (size_t k = 0; k < out.size(); ++k) {
    if (touched[k]) continue;
    ASSERT_EQ(out[k], data[k]) << "double " << k << " is not the codelet's";
  }
}

TEST_P(Twiddle, GivesTheSameBitsHoweverTheButterfliesAreSplit) {
  auto [build, r, dir, l] = GetParam();
  const fftw_codelet_desc *d = set->twiddle.at({r, dir});
  std::vector<double> data = random_doubles(2 * l.complexes(r) + 4, 3000u + r);
  std::vector<double> w = random_doubles(2 * size_t(l.m) * (r - 1), 4000u + r);
  std::vector<double> whole = run_twiddle(*set, d, l, data, w, l.m);
  // Threads split a vector build's butterflies at multiples of its lanes.
  for (int per_call : {set->lanes, 3 * set->lanes}) {
    if (per_call >= l.m) continue;
    std::vector<double> split = run_twiddle(*set, d, l, data, w, per_call);
    EXPECT_EQ(0, std::memcmp(whole.data(), split.data(), whole.size() * sizeof(double)))
        << per_call << " butterflies a call";
  }
}

std::string twiddle_name(const ::testing::TestParamInfo<TwiddleParam> &info) {
  auto [build, r, dir, l] = info.param;
  return build + "_" + std::to_string(r) + (dir == FFTW_FORWARD ? "_forward_" : "_backward_") +
         l.name;
}

#define WISEFFT_RADIX_VALUE(r) r,
const int twiddle_radices[] = {WISEFFT_TWIDDLE_RADICES(WISEFFT_RADIX_VALUE)};

INSTANTIATE_TEST_SUITE_P(Codelets, Twiddle,
                         ::testing::Combine(::testing::Values("baseline", "v3", "v4"),
                                            ::testing::ValuesIn(twiddle_radices),
                                            ::testing::Values(FFTW_FORWARD, FFTW_BACKWARD),
                                            ::testing::ValuesIn(twiddle_layouts)),
                         twiddle_name);

// The generic step: radix r over m butterflies, element j of butterfly i at
// (i + j * m) * stride, with FFTW's table of the n = r * m roots of unity of its direction.
struct GenericCase {
  int r, m, stride;
};

// Prime radices as the planner gives them the step, two even ones, m with remainders of the
// vector loop's four and eight; strided as the executor calls a step below another.
const GenericCase generic_cases[] = {{3, 1, 1},   {17, 4, 1}, {17, 13, 1}, {19, 8, 3}, {23, 9, 1},
                                     {29, 16, 1}, {4, 11, 1}, {18, 7, 2},  {37, 3, 5}, {53, 17, 1},
                                     {97, 12, 1}, {97, 5, 2}, {101, 9, 1}, {61, 24, 7}};

using GenericParam = std::tuple<std::string, int, GenericCase>;

class Generic : public InBuild<GenericParam> {};

TEST_P(Generic, MatchesTheDefinitionAndTouchesOnlyItsElements) {
  auto [build, dir, c] = GetParam();
  const int n = c.r * c.m;
  const long double pi = 3.141592653589793238462643383279502884L;
  // FFTW's table: W[k] = exp(-2 pi i k / n), correctly rounded.
  std::vector<double> w(2 * size_t(n));
  for (int k = 0; k < n; ++k) {
    w[2 * k] = double(std::cos(2 * pi * k / n));
    w[2 * k + 1] = double(-std::sin(2 * pi * k / n));
  }
  const size_t complexes = size_t((n - 1) * c.stride + 2);
  std::vector<double> data = random_doubles(2 * complexes, 7000u + c.r), out(data);
  set->generic.at(dir)(reinterpret_cast<fftw_complex *>(out.data()),
                       reinterpret_cast<const fftw_complex *>(w.data()), c.m, c.r, n, c.stride);
  std::vector<bool> touched(out.size(), false);
  for (int i = 0; i < c.m; ++i) {
    // Butterfly i: x_j times its twiddle exp(dir 2 pi i j i / n), then the r-point DFT.
    std::vector<cld> x(c.r), got(c.r);
    for (int j = 0; j < c.r; ++j) {
      size_t k = size_t((i + j * c.m) * c.stride);
      long double a = dir * 2 * pi * (long double)(j * i) / n;
      x[j] = at(data.data(), k) * cld(std::cos(a), std::sin(a));
      got[j] = at(out.data(), k);
      touched[2 * k] = touched[2 * k + 1] = true;
    }
    EXPECT_LE(relative_error(got, dft(x, dir)), 4 * tolerance) << "butterfly " << i;
  }
  for (size_t k = 0; k < out.size(); ++k) {
    if (touched[k]) continue;
    ASSERT_EQ(out[k], data[k]) << "double " << k << " is not the step's";
  }
}

std::string generic_name(const ::testing::TestParamInfo<GenericParam> &info) {
  auto [build, dir, c] = info.param;
  return build + (dir == FFTW_FORWARD ? "_forward_" : "_backward_") + std::to_string(c.r) + "x" +
         std::to_string(c.m) + "_stride" + std::to_string(c.stride);
}

INSTANTIATE_TEST_SUITE_P(Codelets, Generic,
                         ::testing::Combine(::testing::Values("baseline", "v3", "v4"),
                                            ::testing::Values(FFTW_FORWARD, FFTW_BACKWARD),
                                            ::testing::ValuesIn(generic_cases)),
                         generic_name);

// A leaf: `count` transforms of n points, the s-th read at s * idist with istride and
// written at s * odist with ostride, in arrays `offset` doubles from an aligned start.
struct LeafLayout {
  const char *name;
  int istride, ostride, idist, odist, offset;
};

// Valid for up to eight transforms: their outputs do not overlap.
const LeafLayout leaf_layouts[] = {
    {"contiguous", 1, 1, 64, 64, 0},
    {"as_the_executor_calls", 8, 1, 1, 64, 0},
    {"strided_unaligned", 3, 2, 1, 130, 1},
    {"interleaved_off_by_one_complex", 8, 8, 2, 1, 2},
};

using LeafParam = std::tuple<std::string, int, int, LeafLayout>;

class Leaf : public InBuild<LeafParam> {
 protected:
  // The transforms a vector leaf runs at once; as many, one at a time, in the baseline.
  int count() const { return std::max(4, set->lanes); }
  // Room for count() transforms of either layout, and a little beyond.
  size_t complexes(const LeafLayout &l, int n) const {
    const int last = count() - 1;
    return size_t(
        std::max((n - 1) * l.istride + last * l.idist, (n - 1) * l.ostride + last * l.odist) + 2);
  }
};

// The outputs of `count` transforms, one call each or (vec) one call for all; empty when
// the build has no vector leaf.
std::vector<double> run_leaf(const codelet_set &set, int n, int dir, const LeafLayout &l, int count,
                             const std::vector<double> &in, size_t out_doubles, bool vec) {
  std::vector<double> out(out_doubles, -7.0);
  const auto *x = reinterpret_cast<const fftw_complex *>(in.data() + l.offset);
  auto *y = reinterpret_cast<fftw_complex *>(out.data() + l.offset);
  if (vec) {
    auto leaf = set.notw_vec.find({n, dir});
    if (leaf == set.notw_vec.end()) return {};
    leaf->second(x, y, l.istride, l.ostride, l.idist, l.odist);
  } else {
    auto *codelet = reinterpret_cast<fftw_notw_codelet *>(set.notw.at({n, dir})->codelet);
    for (int s = 0; s < count; ++s) codelet(x + s * l.idist, y + s * l.odist, l.istride, l.ostride);
  }
  return out;
}

TEST_P(Leaf, MatchesTheDefinitionAndWritesOnlyItsOutputs) {
  auto [build, n, dir, l] = GetParam();
  const fftw_codelet_desc *d = set->notw.at({n, dir});
  ASSERT_EQ(d->size, n);
  ASSERT_EQ(d->type, FFTW_NOTW);
  const size_t doubles = 2 * complexes(l, n) + 2;
  std::vector<double> in = random_doubles(doubles, 5000u + n);
  for (bool vec : {false, true}) {
    std::vector<double> out = run_leaf(*set, n, dir, l, count(), in, doubles, vec);
    if (out.empty()) continue;
    std::vector<bool> written(doubles, false);
    for (int s = 0; s < count(); ++s) {
      std::vector<cld> x(n), got(n);
      for (int k = 0; k < n; ++k) {
        x[k] = at(in.data() + l.offset, size_t(s * l.idist + k * l.istride));
        size_t o = size_t(s * l.odist + k * l.ostride);
        got[k] = at(out.data() + l.offset, o);
        written[2 * o + l.offset] = written[2 * o + 1 + l.offset] = true;
      }
      EXPECT_LE(relative_error(got, dft(x, dir)), tolerance)
          << "transform " << s << (vec ? " of the vector leaf" : "");
    }
    for (size_t k = 0; k < doubles; ++k) {
      if (written[k]) continue;
      ASSERT_EQ(out[k], -7.0) << "double " << k << " is not the leaf's";
    }
  }
}

TEST_P(Leaf, AllAtOnceGiveTheBitsOfOneAtATime) {
  auto [build, n, dir, l] = GetParam();
  const size_t doubles = 2 * complexes(l, n) + 2;
  std::vector<double> in = random_doubles(doubles, 6000u + n);
  std::vector<double> vec = run_leaf(*set, n, dir, l, count(), in, doubles, true);
  if (vec.empty()) GTEST_SKIP() << "no vector leaves in the " << build << " build";
  std::vector<double> one = run_leaf(*set, n, dir, l, count(), in, doubles, false);
  EXPECT_EQ(0, std::memcmp(vec.data(), one.data(), doubles * sizeof(double)));
}

std::string leaf_name(const ::testing::TestParamInfo<LeafParam> &info) {
  auto [build, n, dir, l] = info.param;
  return build + "_" + std::to_string(n) + (dir == FFTW_FORWARD ? "_forward_" : "_backward_") +
         l.name;
}

const int notw_sizes[] = {WISEFFT_NOTW_SIZES(WISEFFT_RADIX_VALUE)};

INSTANTIATE_TEST_SUITE_P(Codelets, Leaf,
                         ::testing::Combine(::testing::Values("baseline", "v3", "v4"),
                                            ::testing::ValuesIn(notw_sizes),
                                            ::testing::Values(FFTW_FORWARD, FFTW_BACKWARD),
                                            ::testing::ValuesIn(leaf_layouts)),
                         leaf_name);

// A leaf's version for one transform on contiguous arrays, which a plan of one leaf runs,
// at offsets from an aligned start that no vector load may assume away.
using OneLeafParam = std::tuple<std::string, int, int, int>;  // build, size, dir, offset

class OneLeaf : public InBuild<OneLeafParam> {};

TEST_P(OneLeaf, MatchesTheDefinitionAndWritesOnlyItsOutput) {
  auto [build, n, dir, offset] = GetParam();
  notw_one_codelet *one = set->notw_one.at({n, dir});
  const size_t margin = 4, doubles = 2 * size_t(n) + size_t(offset) + margin;
  for (unsigned seed : {9000u, 9001u, 9002u}) {
    const std::vector<double> data = random_doubles(doubles, seed + unsigned(n));
    std::vector<double> in(data), out(doubles, -7.0);
    one(reinterpret_cast<const fftw_complex *>(in.data() + offset),
        reinterpret_cast<fftw_complex *>(out.data() + offset));
    std::vector<cld> x(n), got(n);
    for (int k = 0; k < n; ++k) {
      x[k] = at(data.data() + offset, size_t(k));
      got[k] = at(out.data() + offset, size_t(k));
    }
    EXPECT_LE(relative_error(got, dft(x, dir)), tolerance) << "seed " << seed;
    EXPECT_EQ(in, data) << "the input changed";
    for (size_t k = 0; k < doubles; ++k) {
      if (k >= size_t(offset) && k < size_t(offset) + 2 * size_t(n)) continue;
      ASSERT_EQ(out[k], -7.0) << "double " << k << " is not the leaf's";
    }
  }
}

std::string one_leaf_name(const ::testing::TestParamInfo<OneLeafParam> &info) {
  auto [build, n, dir, offset] = info.param;
  return build + "_" + std::to_string(n) + (dir == FFTW_FORWARD ? "_forward_" : "_backward_") +
         "offset" + std::to_string(offset);
}

const int one_sizes[] = {WISEFFT_ONE_SIZES(WISEFFT_RADIX_VALUE)};

INSTANTIATE_TEST_SUITE_P(Codelets, OneLeaf,
                         ::testing::Combine(::testing::Values("v3", "v4"),
                                            ::testing::ValuesIn(one_sizes),
                                            ::testing::Values(FFTW_FORWARD, FFTW_BACKWARD),
                                            ::testing::Values(0, 1, 2)),
                         one_leaf_name);

}  // namespace
