// A wisdom file whose entry for a short length names steps where a leaf codelet solves that
// length: 16 points as radix 4 over 4-point leaves, as one slow timing of the 16-point
// leaf records it. A longer plan measured on it times that length against the leaf below
// a step, where the leaf runs several sub-transforms at once, and builds on the faster;
// the file then names the leaf, so later sessions build on it too.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <map>

#include "env.h"
#include "support.h"
#include "under_valgrind.h"

namespace {

// FFTW's descriptors' signatures, forward: the 16-point leaf, and the twiddle codelets of
// the radices a power of two is planned with.
const int leaf_16 = 353, radix_4 = 88;
const std::map<int, int> radix_of = {{44, 2}, {88, 4}, {176, 8}, {352, 16}, {704, 32}, {1408, 64}};

const int32_t longer = 1024;

// The entry of n in a wisdom text, forward at stride 1: its numbers, or none.
std::vector<int> entry_of(const std::string &wisdom, int32_t n) {
  for (const std::string &e : wisdom_entries(wisdom)) {
    std::vector<int> v = entry_numbers(e);
    if (v.size() == 9 && v[0] == n && v[2] == -1 && v[4] == 1 && v[5] == 1) return v;
  }
  return {};
}

}  // namespace

TEST(LeafBelowStepChild, DISABLED_PlansTheLongerLength) {
  load_module();
  VarPtr in = dcomplex_array(std::vector<cdouble>(size_t(longer)));
  VarPtr out = dcomplex_array(std::vector<cdouble>(size_t(longer)));
  CallResult r = make_plan(*lng(longer), *lng(-1), *in, *lng(1), *out, *lng(1));
  ASSERT_TRUE(r.ok()) << r.error;
  VarPtr x = dcomplex_array(test_signal(size_t(longer)));
  CallResult y = apply_plan(*x);
  ASSERT_TRUE(y.ok()) << y.error;
  const std::vector<cdouble> want = reference_dft(test_signal(size_t(longer)), -1);
  EXPECT_LT(max_abs_diff(elements(*y.value), want), 1e-13 * largest_abs(want));
}

// WISEFFT_CPU: "baseline", "v3" (at most the v3 copy), "" the copy the processor gets.
class LeafBelowStep : public WisdomTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(LeafBelowStep, ReplacesAShortLengthsStepsInTheFile) {
  const std::string steps = " (16 529 -1 0 1 1 1 " + std::to_string(radix_4) + " 0)";
  const std::vector<int> leaf = {16, 529, -1, 0, 1, 1, 0, leaf_16, 0};
  // The leaf wins by its time. On a loaded machine one process can time it slow, as the
  // stale entry was once recorded, so the choice gets up to three fresh processes; a store
  // or planner that keeps the stale entry loses every one.
  std::string file;
  for (int attempt = 0; attempt < 3; ++attempt) {
    write_file(wisdom, "(" + wisdom_token() + steps + ")");
    set_env("WISEFFT_CPU", GetParam());
    ASSERT_EQ(run_child_case("LeafBelowStepChild.DISABLED_PlansTheLongerLength"), 0);
    unset_env("WISEFFT_CPU");
    // Valgrind's timings are not the processor's: there the plan is only checked to
    // transform right (the child), with every memory access.
    if (under_valgrind()) GTEST_SKIP() << "valgrind's timings are not the processor's";
    file = read_file(wisdom);
    if (entry_of(file, 16) == leaf) break;
  }
  EXPECT_EQ(entry_of(file, 16), leaf) << file;
  // The plan later sessions take from the file: the longer length down to its leaf.
  for (int32_t n = longer; n > 1;) {
    std::vector<int> e = entry_of(file, n);
    ASSERT_FALSE(e.empty()) << "no entry for " << n << " in " << file;
    if (e[6] == 0) break;
    ASSERT_EQ(e[6], 1) << "not a twiddle step at " << n << " in " << file;
    ASSERT_EQ(radix_of.count(e[7]), 1u) << "a step of no power of two at " << n;
    n /= radix_of.at(e[7]);
  }
}

INSTANTIATE_TEST_SUITE_P(Copies, LeafBelowStep, ::testing::Values("baseline", "v3", ""),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                           return *i.param ? std::string(i.param) : std::string("processors");
                         });
