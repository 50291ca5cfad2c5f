// Damaged wisdom files and what reading one must keep: the same table drives the screen
// against the library's own reader and the module through a session that writes.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_DAMAGED_WISDOM_H
#define WISEFFT_TESTS_DAMAGED_WISDOM_H

#include <string>
#include <vector>

#include "wisdom_entries.h"

// Good entries (nine numbers as the library writes them), and one the library's import
// ends the process on (flags with bit 512, recursion kind 1).
inline const std::string entry_a = "(5 529 -1 0 7 9 0 111 0)";
inline const std::string entry_b = "(6 529 1 0 7 9 0 133 0)";
inline const std::string entry_c = "(7 529 -1 0 3 9 0 155 0)";
inline const std::string fatal_entry = "(6 529 -1 0 7 9 0 133 1)";
inline const std::string byte_order_mark = "\xEF\xBB\xBF";

struct DamagedFile {
  const char *name;
  // "T" stands for the library's version token, "D" for it with a character of its
  // format name changed, "O" for another version's.
  std::string content;
  std::vector<std::string> kept;  // the entries the read keeps
  bool reported;                  // "Bad wisdom data?"
};

// The token's stand-ins replaced; token is the library's.
inline std::string expand_wisdom(const std::string &text, const std::string &token) {
  std::string damaged = token, other = token, out;
  damaged[damaged.find('-') - 1] ^= 1;  // "FFTW" becomes "FFTV"
  other.back() = other.back() == '9' ? '0' : char(other.back() + 1);
  for (char c : text)
    out += c == 'T' ? token : c == 'D' ? damaged : c == 'O' ? other : std::string(1, c);
  return out;
}

inline const std::vector<DamagedFile> &damaged_files() {
  static const std::string a = entry_a, b = entry_b, c = entry_c, nul(1, '\0');
  static const std::vector<DamagedFile> files = {
      {"wrong_token",
       "(T " + a + " (6 529 -1 x 7 9 0 133 0) " + b + " " + c + ")",
       {a, b, c},
       true},
      {"number_beyond_int_max",
       "(T " + a + " (6 529 -1 0 7 2147483648 0 133 0) " + b + ")",
       {a, b},
       true},
      {"minus_2147483648",
       "(T " + a + " (6 529 -2147483648 0 7 9 0 133 0) " + b + ")",
       {a, b},
       true},
      {"missing_open_parenthesis", "(T " + a + " 6 529 -1 0 7 9 0 133 0) " + b + ")", {a, b}, true},
      {"missing_close_parenthesis",
       "(T " + a + " (6 529 -1 0 7 9 0 133 0 " + b + " " + c + ")",
       {a, b, c},
       true},
      {"open_parenthesis_turned_close",
       "(T " + a + " )6 529 -1 0 7 9 0 133 0) " + b + ")",
       {a, b},
       true},
      {"eight_numbers", "(T " + a + " (6 529 -1 0 7 9 0 133) " + b + ")", {a, b}, true},
      {"ten_numbers", "(T " + a + " (6 529 -1 0 7 9 0 133 0 4) " + b + ")", {a, b}, true},
      {"nul_inside_entry",
       "(T " + a + " (6 529 -1 0 7" + nul + " 9 0 133 0) " + b + ")",
       {a, b},
       true},
      {"stray_characters_between", "(T " + a + " ;x\xff " + b + ")", {a, b}, true},
      {"fatal_entry_in_the_middle", "(T " + a + " " + fatal_entry + " " + b + ")", {a, b}, true},
      {"fatal_entry_first", "(T " + fatal_entry + " " + a + ")", {a}, true},
      {"entry_cut_by_end_of_file", "(T " + a + " " + b + " (6 529 -1 0", {a, b}, true},
      {"list_not_closed", "(T " + a + " " + b, {a, b}, true},
      {"junk_after_the_list", "(T " + a + ")" + fatal_entry + " junk", {a}, true},
      {"same_version_joined_on", "(T " + a + ")\n(T " + b + ")", {a, b}, true},
      {"other_version_joined_on", "(T " + a + ")\n(O " + b + ")", {a}, true},
      {"byte_order_mark", byte_order_mark + "(T " + a + " " + b + ")", {a, b}, false},
      {"byte_order_mark_and_blank_lines",
       byte_order_mark + "\r\n\r\n(T " + a + ")\r\n",
       {a},
       false},
      {"byte_order_mark_alone", byte_order_mark, {}, true},
      {"damaged_header", "(D " + a + " " + b + ")", {}, true},
      {"header_without_parenthesis", "T " + a + " " + b + ")", {}, true},
      {"other_version", "(O " + a + " " + b + ")", {}, true},
      {"other_version_longer", "(T0 " + a + ")", {}, true},
      {"garbage", "this is not wisdom", {}, true},
      {"binary", std::string("\0\x01\xff(", 4), {}, true},
      {"empty", "", {}, true},
  };
  return files;
}

#endif
