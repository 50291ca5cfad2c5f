// The entries of a wisdom text, for comparing two texts.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_WISDOM_ENTRIES_H
#define WISEFFT_TESTS_WISDOM_ENTRIES_H

#include <algorithm>
#include <sstream>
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

// The numbers of an entry, "(n flags dir category istride ostride type signature kind)".
inline std::vector<int> entry_numbers(const std::string &entry) {
  std::istringstream in(entry.substr(1));
  std::vector<int> numbers;
  for (int x; in >> x;) numbers.push_back(x);
  return numbers;
}

// Whether a wisdom text holds an entry of that node type (generic 2, Rader 3, ...).
inline bool has_step(const std::string &wisdom, int type) {
  for (const std::string &e : wisdom_entries(wisdom)) {
    std::vector<int> v = entry_numbers(e);
    if (v.size() == 9 && v[6] == type) return true;
  }
  return false;
}

#endif
