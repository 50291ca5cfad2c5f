// Whether this process runs under valgrind, which preloads its own library into every
// process it follows: such a process cannot have its address space capped (valgrind maps
// its own) and runs one thread at a time.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_UNDER_VALGRIND_H
#define WISEFFT_TESTS_UNDER_VALGRIND_H

#include <cstdlib>
#include <cstring>

inline bool under_valgrind() {
  const char *preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload");
}

#endif
