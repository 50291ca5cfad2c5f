// Running out of memory inside the library, at chosen allocations: the module built with
// its test-only wrapper (WISEFFT_FAIL_ALLOCATIONS, fftw/boundary/memory.cpp) fails the
// library's allocations from a given count in each call on, or a given number of them, or
// raises the library's fatal error at one (WISEFFT_FATAL_ALLOCATION). Every failure must
// fail the call with the module's host error and leave a session that works: the current
// plan, the wisdom text and file as they were, nothing left open.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "kept_plans.h"
#include "support.h"

namespace {

// Files this process has open; -1 where that cannot be told.
long open_files() {
#if defined(__linux__)
  std::error_code ec;
  long count = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    ++count;
  return ec ? -1 : count;
#else
  return -1;
#endif
}

std::vector<cdouble> transform_of(int32_t n) {
  VarPtr x = dcomplex_array(test_signal(size_t(n)));
  CallResult y = apply_plan(*x);
  EXPECT_TRUE(y.ok()) << y.error;
  return y.ok() ? elements(*y.value) : std::vector<cdouble>{};
}

// The next count of a sweep: every one at first, then a quarter more each time.
int next_count(int k) { return k < 256 ? k + 1 : k + k / 4; }

class OutOfMemory : public WisdomTest {
 protected:
  void SetUp() override {
    WisdomTest::SetUp();
    use_seed();
  }
  void TearDown() override {
    no_faults();
    WisdomTest::TearDown();
  }

  // After a failed call: the file as it was, nothing left open, the plan of n = 16,
  // forward, still current and right, a kept plan answering with the text saved before,
  // and a plan of another length and its transform made. Such a plan may write what the
  // failed one measured: *file and *text become what the session holds then.
  void expect_working_session(std::string *file, std::vector<std::string> *text, long files) {
    no_faults();
    EXPECT_EQ(read_file(wisdom), *file);
    EXPECT_EQ(open_files(), files);
    EXPECT_LT(max_abs_diff(transform_of(16), reference_dft(test_signal(16), -1)), 1e-12);
    CallResult kept = make_plan(16, -1);
    ASSERT_TRUE(kept.ok()) << kept.error;
    EXPECT_EQ(kept.value->strings, *text);
    CallResult p = make_plan(12, 1);
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_LT(max_abs_diff(transform_of(12), reference_dft(test_signal(12), 1)), 1e-12);
    p = make_plan(16, -1);
    ASSERT_TRUE(p.ok()) << p.error;
    *file = read_file(wisdom);
    *text = p.value->strings;
  }
};

// The first call of a process imports the file, exports the saved text, plans (here a
// length the file does not know, so it measures), then merges the file and writes it:
// failing from each count on reaches every one of those steps, the later ones in later
// calls once the import has gone through.
TEST_F(OutOfMemory, EveryStepOfAPlanThatFailsLeavesTheSessionWorking) {
  const std::string file_before = read_file(wisdom);
  int imports = 0, imported_at = 0;
  for (int k = 1;; k = next_count(k)) {
    ASSERT_LT(k, 1000000) << "the plan never went through";
    fail_allocations(std::to_string(k));
    CallResult r = make_plan(60, -1);
    no_faults();
    for (const std::string &m : message_texts(r))
      if (m == "Imported wisdom from file.") ++imports, imported_at = k;
    if (r.ok()) break;
    ASSERT_EQ(r.error, "Not enough memory to plan 60 points") << "failing from allocation " << k;
    EXPECT_EQ(read_file(wisdom), file_before) << "failing from allocation " << k;
    // No plan was current before the first one went through.
    VarPtr x = dcomplex_array(test_signal(60));
    EXPECT_EQ(apply_plan(*x).error,
              "No plan to run: call FFTW_MAKE_PLAN with n > 0 and dir -1 or 1 first");
  }
  // Loads that failed were made again, until one went through.
  EXPECT_EQ(imports, 1);
  EXPECT_GT(imported_at, 1);
  EXPECT_LT(max_abs_diff(transform_of(60), reference_dft(test_signal(60), -1)), 1e-9);
  EXPECT_NE(read_file(wisdom), file_before) << "the plan's wisdom was not written";
}

TEST_F(OutOfMemory, APlanThatFailsLeavesTheCurrentPlanTheTextAndTheFile) {
  CallResult before = make_plan(16, -1);
  ASSERT_TRUE(before.ok()) << before.error;
  std::string file = read_file(wisdom);
  std::vector<std::string> text = before.value->strings;
  const long files = open_files();
  for (int k = 1;; k = next_count(k)) {
    ASSERT_LT(k, 1000000) << "the plan never went through";
    fail_allocations(std::to_string(k));
    CallResult r = make_plan(60, 1);
    if (r.ok()) break;
    ASSERT_EQ(r.error, "Not enough memory to plan 60 points") << "failing from allocation " << k;
    expect_working_session(&file, &text, files);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  EXPECT_LT(max_abs_diff(transform_of(60), reference_dft(test_signal(60), 1)), 1e-9);
}

// The library's own fatal check (fftw_die) fails the call with the library's text, and the
// session goes on as after running out of memory, wherever in the plan it fires.
TEST_F(OutOfMemory, TheLibrarysFatalErrorFailsTheCallWithItsTextAndTheSessionGoesOn) {
  CallResult before = make_plan(16, -1);
  ASSERT_TRUE(before.ok()) << before.error;
  std::string file = read_file(wisdom);
  std::vector<std::string> text = before.value->strings;
  const long files = open_files();
  for (int k : {1, 2, 10}) {
    set_env("WISEFFT_FATAL_ALLOCATION", std::to_string(k));
    CallResult r = make_plan(60, 1);
    unset_env("WISEFFT_FATAL_ALLOCATION");
    EXPECT_EQ(r.error, "FFTW: a fatal error raised by the test build") << "at allocation " << k;
    expect_working_session(&file, &text, files);
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

// One failure: the least recently used plan that is not current goes, and the retry
// succeeds. A plan kept answers with no allocation at all, so a call with every allocation
// failing tells a kept plan from one made again.
TEST_F(OutOfMemory, APlanGivesWayLeastRecentlyUsedFirst) {
  for (int32_t n : {16, 12, 7}) ASSERT_TRUE(make_plan(n, -1).ok());
  fail_allocations("1,1");
  CallResult r = make_plan(13, -1);  // from wisdom: releases n = 16, the oldest
  ASSERT_TRUE(r.ok()) << r.error;
  fail_allocations("1");
  EXPECT_TRUE(make_plan(12, -1).ok()) << "n = 12 was released";
  EXPECT_TRUE(make_plan(7, -1).ok()) << "n = 7 was released";
  CallResult gone = make_plan(16, -1);
  EXPECT_EQ(gone.error, "Not enough memory to plan 16 points");
  // That call released every plan but the current one (n = 7), which still runs.
  EXPECT_EQ(make_plan(12, -1).error, "Not enough memory to plan 12 points");
  no_faults();
  EXPECT_LT(max_abs_diff(transform_of(7), reference_dft(test_signal(7), -1)), 1e-12);
}

// The set holds KEPT_PLANS_MAX plans and drops the one used longest ago: not the one made
// first, if it was used since. With every allocation failing, only a kept plan answers.
TEST_F(OutOfMemory, KeptPlansDropTheLeastRecentlyUsedFirst) {
  write_file(wisdom, with_length_one_strides(read_file(wisdom), KEPT_PLANS_MAX + 1));
  auto other = [](int32_t k) {  // keys 1..KEPT_PLANS_MAX, planned from wisdom
    ASSERT_TRUE(make_plan(1, -1, k + 1, 1).ok());
  };
  auto kept = [](int32_t n) {
    fail_allocations("1");
    bool answered = make_plan(n, -1).ok();
    no_faults();
    return answered;
  };
  ASSERT_TRUE(make_plan(17, -1).ok());
  for (int32_t k = 1; k < KEPT_PLANS_MAX; ++k) other(k);  // the set is full
  EXPECT_TRUE(kept(17));
  other(KEPT_PLANS_MAX);  // drops key 1, not 17 which was used since
  EXPECT_TRUE(kept(17)) << "dropped although used more recently than the others";
  for (int32_t k = 2; k <= KEPT_PLANS_MAX; ++k) other(k);  // all kept: 17 is now the oldest
  other(1);                                                // drops 17
  EXPECT_FALSE(kept(17)) << "still kept after more than the bound of other plans";
}

// A prime length above 16 has a Rader node, whose run takes scratch from the library each
// time, on the calling thread.
TEST_F(OutOfMemory, ATransformThatFailsLeavesItsPlanRunning) {
  const int32_t n = 1009;
  ASSERT_TRUE(make_plan(16, 1).ok());
  ASSERT_TRUE(make_plan(n, -1).ok());
  const std::vector<cdouble> expected = reference_dft(test_signal(n), -1);
  VarPtr x = dcomplex_array(test_signal(n));
  for (int i = 0; i < 3; ++i) {
    fail_allocations("1");
    CallResult y = apply_plan(*x);
    EXPECT_EQ(y.error, "Not enough memory to run the plan");
    no_faults();
    EXPECT_LT(max_abs_diff(transform_of(n), expected), 1e-9);
  }
  // With a kept plan to release, one failure costs only that plan.
  ASSERT_TRUE(make_plan(16, 1).ok());
  ASSERT_TRUE(make_plan(n, -1).ok());
  fail_allocations("1,1");
  CallResult y = apply_plan(*x);
  ASSERT_TRUE(y.ok()) << y.error;
  EXPECT_LT(max_abs_diff(elements(*y.value), expected), 1e-9);
  fail_allocations("1");
  EXPECT_EQ(make_plan(16, 1).error, "Not enough memory to plan 16 points");
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// What a failed plan built stays with the library: the twiddle tables it shares with the
// next try of the same plan, and its own few records. Repeated, it does not add up.
TEST_F(OutOfMemory, RepeatedFailuresHoldNoMoreMemory) {
  ASSERT_TRUE(make_plan(16, -1).ok());
  auto heap = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };
  auto fail_once = [this](int k) {
    fail_allocations(std::to_string(k));
    CallResult r = make_plan(4096, -1);
    no_faults();
    ASSERT_FALSE(r.ok());
  };
  for (int i = 0; i < 5; ++i) fail_once(3);
  size_t settled = heap();
  const int rounds = 50;
  for (int i = 0; i < rounds; ++i) fail_once(3);
  size_t after = heap();
  // A failed plan of 4096 points holds 64 KiB of twiddle factors; a few plan records and
  // nodes per failure are the library's to keep.
  EXPECT_LE(after, settled + rounds * 1024) << "grew from " << settled << " to " << after;
  std::string file = read_file(wisdom);
  std::vector<std::string> text = make_plan(16, -1).value->strings;
  expect_working_session(&file, &text, open_files());
}
#endif

}  // namespace
