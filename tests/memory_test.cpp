// Memory over many plans in one process: each plan replaces the last and the saved
// wisdom stays as it is, so plans answered from wisdom leave the heap as they found it.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <malloc.h>

#include "support.h"

class PlanMemory : public WisdomTest {};

// Bytes the program holds from the C allocator now; 0 where it keeps no statistics.
static size_t heap_in_use() {
#if defined(__GLIBC__)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

TEST_F(PlanMemory, StaysFlatOverManyPlansFromWisdom) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps its own books";
#endif
  use_seed();
  if (heap_in_use() == 0) GTEST_SKIP() << "this allocator keeps no statistics";

  // Lengths the seeded wisdom answers, both directions, each plan used once.
  auto round = [] {
    for (int32_t n : {16, 12, 7, 1})
      for (int32_t dir : {-1, 1}) {
        CallResult plan = make_plan(n, dir);
        ASSERT_TRUE(plan.ok()) << plan.error;
        for (const std::string &m : message_texts(plan))
          ASSERT_NE(m, "Wrote wisdom to file") << "n=" << n << " was not answered from wisdom";
        VarPtr x = dcomplex_array(test_signal(size_t(n)));
        CallResult y = fftw_one(*x);
        ASSERT_TRUE(y.ok()) << y.error;
      }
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
