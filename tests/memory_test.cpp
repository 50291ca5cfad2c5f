// Memory over many plans in one process: the module keeps at most KEPT_PLANS_MAX plans and
// destroys the one it drops, and the saved wisdom stays as it is, so plans answered from
// wisdom leave the heap as they found it.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <malloc.h>

#include "kept_plans.h"
#include "support.h"

class PlanMemory : public WisdomTest {
 protected:
  void SetUp() override {
    WisdomTest::SetUp();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps its own books";
#endif
    if (heap_in_use() == 0) GTEST_SKIP() << "this allocator keeps no statistics";
    use_seed();
  }
  // Bytes the program holds from the C allocator now; 0 where it keeps no statistics.
  static size_t heap_in_use() {
#if defined(__GLIBC__)
    return mallinfo2().uordblks + mallinfo2().hblkhd;
#else
    return 0;
#endif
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
        CallResult y = fftw_one(*x);
        ASSERT_TRUE(y.ok()) << y.error;
      }
    for (int32_t s = 2; s <= strides + 1; ++s)
      for (int32_t dir : {-1, 1}) plan_from_wisdom(1, dir, s);
  };
  // The first rounds read the file and let the host's and the library's buffers settle.
  for (int i = 0; i < 10; ++i) round();
  size_t settled = heap_in_use();
  for (int i = 0; i < 200; ++i) round();
  size_t after = heap_in_use();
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
  size_t full = heap_in_use();
  for (; s <= keys; ++s) plan_from_wisdom(1, -1, s);
  size_t after = heap_in_use();
  // Each plan kept beyond the bound holds a plan record and a node, over a hundred bytes.
  EXPECT_LE(after, full + 512) << "grew from " << full << " to " << after << " bytes over "
                               << keys - 2 * KEPT_PLANS_MAX << " more plans";
}
