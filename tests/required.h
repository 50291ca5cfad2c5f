// Skips for want of something a machine may lack (root, the right to mount, a processor
// feature), which fail instead where WISEFFT_REQUIRE, a list of words (root, mount, v3,
// v4), says the machine has it: CI's machine has them, and there a skip would hide a fault.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_REQUIRED_H
#define WISEFFT_TESTS_REQUIRED_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

inline bool required(const std::string &what) {
  const char *list = std::getenv("WISEFFT_REQUIRE");
  std::istringstream words(list ? list : "");
  for (std::string word; words >> word;)
    if (word == what) return true;
  return false;
}

// As GTEST_SKIP(), the reason streamed after it; `what` is one of WISEFFT_REQUIRE's words.
#define SKIP_FOR_WANT_OF(what)                                                    \
  return GTEST_MESSAGE_(                                                          \
      required(what) ? "WISEFFT_REQUIRE says this machine has " what : "Skipped", \
      required(what) ? ::testing::TestPartResult::kFatalFailure                   \
                     : ::testing::TestPartResult::kSkip)

#endif
