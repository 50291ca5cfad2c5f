// Setting and removing environment variables on every platform the tests run on.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_ENV_H
#define WISEFFT_TESTS_ENV_H

#include <cstdlib>
#include <string>

inline void set_env(const char *name, const std::string &value) {
#if defined(_WIN32)
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

// On Windows this cannot leave an empty value behind: the C runtime removes the variable.
inline void unset_env(const char *name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

#endif
