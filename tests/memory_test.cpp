// Memory over many plans in one process: the module keeps at most KEPT_PLANS_MAX plans and
// destroys the one it drops, and the saved wisdom stays as it is, so plans answered from
// wisdom leave the heap as they found it.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "kept_plans.h"
#include "support.h"
#include "under_valgrind.h"

class PlanMemory : public WisdomTest {
 protected:
  void SetUp() override {
    WisdomTest::SetUp();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps its own books";
#endif
    if (!heap_in_use()) GTEST_SKIP() << "this allocator keeps no statistics";
    use_seed();
  }
  static void plan_from_wisdom(int32_t n, int32_t dir, int32_t istride = 1) {
    CallResult plan = make_plan(n, dir, istride);
    ASSERT_TRUE(plan.ok()) << plan.error;
    for (const std::string &m : message_texts(plan))
      ASSERT_NE(m, "Wrote wisdom to file") << "n=" << n << " was not answered from wisdom";
  }
};

TEST_F(PlanMemory, StaysFlatOverManyPlansFromWisdom) {
  // More keys than the module keeps, so that each round plans every one of them again
  // and drops as many: lengths the seeded wisdom answers, both directions, each plan used
  // once, and n = 1 at more input strides.
  const int32_t strides = KEPT_PLANS_MAX / 2 + 2;
  write_file(wisdom, with_length_one_strides(read_file(wisdom), strides + 1));
  auto round = [strides] {
    for (int32_t n : {16, 12, 7, 1})
      for (int32_t dir : {-1, 1}) {
        plan_from_wisdom(n, dir);
        VarPtr x = dcomplex_array(test_signal(size_t(n)));
        CallResult y = apply_plan(*x);
        ASSERT_TRUE(y.ok()) << y.error;
      }
    for (int32_t s = 2; s <= strides + 1; ++s)
      for (int32_t dir : {-1, 1}) plan_from_wisdom(1, dir, s);
  };
  // The first rounds read the file and let the host's and the library's buffers settle.
  for (int i = 0; i < 10; ++i) round();
  size_t settled = *heap_in_use();
  for (int i = 0; i < 200; ++i) round();
  size_t after = *heap_in_use();
  // A leak of a single plan node, a wisdom entry or a text per round would show as
  // thousands of bytes; allow a little for the allocator's own rounding.
  EXPECT_LE(after, settled + 512) << "grew from " << settled << " to " << after << " bytes in use";
}

TEST_F(PlanMemory, HoldsNoMorePlansThanTheBoundOverAThousandKeys) {
  const int32_t keys = 1000;
  write_file(wisdom, with_length_one_strides(read_file(wisdom), keys));
  // Twice the bound first: the set is full and the allocator has seen plans dropped.
  int32_t s = 1;
  for (; s <= 2 * KEPT_PLANS_MAX; ++s) plan_from_wisdom(1, -1, s);
  size_t full = *heap_in_use();
  for (; s <= keys; ++s) plan_from_wisdom(1, -1, s);
  size_t after = *heap_in_use();
  // Each plan kept beyond the bound holds a plan record and a node, over a hundred bytes.
  EXPECT_LE(after, full + 512) << "grew from " << full << " to " << after << " bytes over "
                               << keys - 2 * KEPT_PLANS_MAX << " more plans";
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
// Under a cap on the address space a little above what the process holds, as a host that
// caps its own or a 32-bit one meets the end of its space: each case in a child of its
// own, the cap set there. (The sanitizers and valgrind reserve address space of their own.)
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

namespace {

// Caps the address space at what the process maps now and `spare` bytes more. Blocks the
// size of a plan's tables get their own mappings (the fixture fixes the allocator's
// threshold, which it would otherwise raise to what it has seen freed) and the free heap
// goes back first, so that the spare bytes are all the room there is.
void cap_address_space(size_t spare) {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  rlimit cap{rlim_t(pages * size_t(sysconf(_SC_PAGESIZE)) + spare), RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &cap), 0);
}

void lift_cap() {
  rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &none), 0);
}

std::vector<cdouble> transform_of(int32_t n, int dir) {
  VarPtr x = dcomplex_array(test_signal(size_t(n)));
  CallResult y = apply_plan(*x);
  EXPECT_TRUE(y.ok()) << y.error;
  if (!y.ok()) return {};
  EXPECT_LT(max_abs_diff(elements(*y.value), reference_dft(test_signal(size_t(n)), dir)), 1e-9);
  return elements(*y.value);
}

class CappedAddressSpace : public WisdomTest {
 protected:
  void SetUp() override {
    if (under_valgrind()) GTEST_SKIP() << "valgrind maps its own address space";
    mallopt(M_MMAP_THRESHOLD, 128 << 10);  // before the blocks cap_address_space counts on
    WisdomTest::SetUp();
    use_seed();
  }
};

}  // namespace

// A cold plan of 2^20 points needs some 40 MB beyond its arrays.
TEST_F(CappedAddressSpace, DISABLED_ColdPlanWithoutRoom) {
  const int32_t n = 1 << 20;
  ASSERT_TRUE(make_plan(16, -1).ok());
  const std::string file = read_file(wisdom);
  VarPtr in = dcomplex_array(std::vector<cdouble>(n)),
         out = dcomplex_array(std::vector<cdouble>(n));
  VarPtr nv = lng(n), dir = lng(-1), one = lng(1);
  cap_address_space(24 << 20);
  CallResult r = ::make_plan(*nv, *dir, *in, *one, *out, *one);
  EXPECT_EQ(r.error, "Not enough memory to plan 1048576 points");
  EXPECT_EQ(read_file(wisdom), file);
  transform_of(16, -1);  // the plan current before
  ASSERT_TRUE(make_plan(12, 1).ok());
  transform_of(12, 1);
}

// Five plans near 2^16 points hold some 5 MB; with room for a cold plan beside the current
// one and little more, the older ones give way.
TEST_F(CappedAddressSpace, DISABLED_KeptPlansGiveWay) {
  const int32_t longest = 65536;
  VarPtr in = dcomplex_array(std::vector<cdouble>(longest));
  VarPtr out = dcomplex_array(std::vector<cdouble>(longest));
  VarPtr dir = lng(-1), one = lng(1);
  ASSERT_TRUE(make_plan(16, -1).ok());
  cap_address_space(6 << 20);
  for (int32_t n : {65536, 62500, 61440, 64000, 59049}) {
    VarPtr nv = lng(n);
    CallResult r = ::make_plan(*nv, *dir, *in, *one, *out, *one);
    ASSERT_TRUE(r.ok()) << "n = " << n << ": " << r.error;
  }
  lift_cap();
  VarPtr x = dcomplex_array(test_signal(59049));
  CallResult y = apply_plan(*x);
  EXPECT_TRUE(y.ok()) << y.error;
}

// A Rader plan's run takes scratch as long as its result; with room for the result but
// not the scratch the call fails, and the plan runs once there is room.
TEST_F(CappedAddressSpace, DISABLED_TransformWithoutRoomForScratch) {
  const int32_t n = 100003;
  ASSERT_TRUE(make_plan(16, -1).ok());
  ASSERT_TRUE(make_plan(n, -1).ok());
  VarPtr x = dcomplex_array(test_signal(n));
  CallResult before = apply_plan(*x);
  ASSERT_TRUE(before.ok()) << before.error;
  // The host makes the result from a buffer it keeps for results of that size.
  cap_address_space(n * sizeof(cdouble) / 2);
  CallResult y = apply_plan(*x);
  EXPECT_EQ(y.error, "Not enough memory to run the plan");
  lift_cap();
  CallResult after = apply_plan(*x);
  ASSERT_TRUE(after.ok()) << after.error;
  EXPECT_EQ(elements(*after.value), elements(*before.value));
}

// The cap holds for the child's whole life: a case of its own. It skips where the child
// does (under valgrind).
static void expect_child_passes(const std::string &name) {
  int status = run_child_case(name);
  if (status == skipped_status) GTEST_SKIP() << name << " skipped";
  EXPECT_EQ(status, 0) << name;
}

TEST(AddressSpace, ColdPlanWithoutRoomFailsTheCall) {
  expect_child_passes("CappedAddressSpace.DISABLED_ColdPlanWithoutRoom");
}
TEST(AddressSpace, OlderPlansGiveWayToANewOne) {
  expect_child_passes("CappedAddressSpace.DISABLED_KeptPlansGiveWay");
}
TEST(AddressSpace, TransformWithoutRoomForScratchFailsTheCall) {
  expect_child_passes("CappedAddressSpace.DISABLED_TransformWithoutRoomForScratch");
}
#endif
