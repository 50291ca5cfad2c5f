// The entries of a wisdom text, for comparing two texts.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_WISDOM_ENTRIES_H
#define WISEFFT_TESTS_WISDOM_ENTRIES_H

#include <algorithm>
#include <string>
#include <vector>

// The entries of a wisdom text, sorted: the library lists them newest first, so a text
// exported after an import holds the file's entries in another order.
inline std::vector<std::string> wisdom_entries(const std::string &text) {
  std::vector<std::string> entries;
  for (size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1))
    entries.push_back(text.substr(at, text.find(')', at) + 1 - at));
  std::sort(entries.begin(), entries.end());
  return entries;
}

#endif
