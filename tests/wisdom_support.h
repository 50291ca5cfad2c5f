// What the wisdom tests share: the store's messages, a plan's returned text, a folder's
// names.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_WISDOM_SUPPORT_H
#define WISEFFT_TESTS_WISDOM_SUPPORT_H

#include <set>

#include "support.h"

using Messages = std::vector<std::string>;
inline const char *const cant_read = "Can't read wisdom file.";
inline const char *const bad_data = "Bad wisdom data?";
inline const char *const imported = "Imported wisdom from file.";
inline const char *const wrote = "Wrote wisdom to file";
inline const char *const couldnt_write = "Couldn't write wisdom file";

inline std::string text_of(const CallResult &r) {
  return r.value ? minihost::format_value(*r.value) : "";
}

// The names in a folder.
inline std::set<std::string> names_in(const fs::path &folder) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The start of the wisdom entry a forward plan of n with these strides records.
inline std::string entry_of(int n, int istride, int ostride, int dir = -1) {
  return "(" + std::to_string(n) + " 529 " + std::to_string(dir) + " 0 " + std::to_string(istride) +
         " " + std::to_string(ostride) + " ";
}

#endif
