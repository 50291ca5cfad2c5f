// The main of the test programs without one of their own.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include "test_outcome.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return test_outcome(RUN_ALL_TESTS());
}
