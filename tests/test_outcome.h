// A test program's exit status that tells what its run did. GoogleTest exits 0 when its
// filter matched nothing and when every case it ran skipped; here the first fails and the
// second gives 77, which every CTest entry of the suite takes as a skip.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_TEST_OUTCOME_H
#define WISEFFT_TESTS_TEST_OUTCOME_H

#include <gtest/gtest.h>

#include <cstdio>

constexpr int skipped_status = 77;

// `status` is RUN_ALL_TESTS()'s.
inline int test_outcome(int status) {
  const ::testing::UnitTest &run = *::testing::UnitTest::GetInstance();
  if (status != 0 || GTEST_FLAG_GET(list_tests)) return status;
  if (run.successful_test_count() > 0) return 0;
  if (run.skipped_test_count() > 0) return skipped_status;
  std::fprintf(stderr, "no test ran: nothing matched the filter \"%s\"\n",
               GTEST_FLAG_GET(filter).c_str());
  return 1;
}

#endif
