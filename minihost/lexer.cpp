// Cutting a line into tokens.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "language_error.h"

namespace minihost {

// Takes the column already 1-based, so callers holding an index pass i + 1. It ends in fail(),
// which throws, so code after a call can rely on the check having held.
void syntax_error(size_t column, const std::string &what) {
  fail("Syntax error at column " + std::to_string(column) + ": " + what + ".");
}

// Digits and '$' continue a name, but lex() starts one only at a letter or '_'. The cast is needed
// because isalnum is undefined for negative char values.
static bool ident_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Expects s[i] to be a digit, or a '.' before a digit, and leaves i just past the literal and its
// suffix, where lex() resumes.
static Token lex_number(const std::string &s, size_t &i) {
  Token t{Tok::Number, "", i + 1};
  size_t start = i;
  bool is_float = false;
  auto digit = [&](size_t k) {
    return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]));
  };
  while (digit(i)) ++i;
  if (i < s.size() && s[i] == '.') {
    is_float = true;
    ++i;
    while (digit(i)) ++i;
  }
  if (i < s.size() && std::strchr("eEdD", s[i])) {
    // k looks ahead so that i moves only if the exponent is accepted. In "1e+" i stays on the 'e',
    // which is then read as an integer suffix and refused.
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (digit(k)) {
      is_float = true;
      i = k;
      while (digit(i)) ++i;
    } else if (k == i + 1 && (k >= s.size() || !ident_char(s[k]))) {
      is_float = true;  // 1d, 2e: a float with no exponent digits
      i = k;
    }
  }
  std::string literal = s.substr(start, i - start);
  // strtod knows only 'e' as the exponent mark: 1d3 becomes 1e3 and gives 1000. For "2e" it stops
  // before the bare 'e' and gives 2.
  for (char &c : literal)
    if (c == 'd' || c == 'D') c = 'e';
  t.text = literal;
  if (is_float) {
    if (literal == ".") syntax_error(t.column, "a number needs digits");
    t.num_type = Double;
    t.dval = std::strtod(literal.c_str(), nullptr);
    if (i < s.size() && ident_char(s[i]))
      syntax_error(i + 1, "unexpected character after a number");
    return t;
  }
  std::string suffix;
  while (i < s.size() && ident_char(s[i])) suffix += char(std::toupper(s[i++]));
  // strtoull reports overflow through errno and never clears it, so a stale ERANGE would reject a
  // good number. Values from 2^63 to 2^64 - 1 parse without ERANGE, hence the second test.
  errno = 0;
  unsigned long long value = std::strtoull(literal.c_str(), nullptr, 10);
  bool too_big = errno == ERANGE || value > uint64_t(INT64_MAX);
  struct Suffix {
    const char *text;
    TypeCode type;
    uint64_t max;
  };
  // The limits are for positive values, since a minus sign is a token of its own: -32768S fails
  // because 32768 exceeds 32767.
  static const Suffix suffixes[] = {{"B", Byte, 255},
                                    {"S", Int, 32767},
                                    {"L", Long, 2147483647u},
                                    {"LL", Long64, uint64_t(INT64_MAX)}};
  if (suffix.empty()) {
    // Without a suffix the size picks the type: 2147483647 is Long, 2147483648 is Long64.
    t.num_type = value > 2147483647u ? Long64 : Long;
  } else {
    const Suffix *found = nullptr;
    for (const Suffix &x : suffixes)
      if (suffix == x.text) found = &x;
    if (!found) syntax_error(t.column, "unknown number suffix '" + suffix + "'");
    t.num_type = found->type;
    too_big = too_big || value > found->max;
  }
  if (too_big) syntax_error(t.column, "integer constant too large: " + literal);
  t.ival = int64_t(value);
  return t;
}

std::vector<Token> lex(const std::string &s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // A ';' inside quotes never gets here, because the string branch consumes the whole literal.
    if (c == ';') break;
    size_t col = i + 1;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < s.size() && ident_char(s[i])) ++i;
      out.push_back({Tok::Ident, upper_case(s.substr(start, i - start)), col});
      continue;
    }
    if (c == '!') {
      size_t start = ++i;
      while (i < s.size() && ident_char(s[i])) ++i;
      if (i == start) syntax_error(col, "'!' must start a system variable name");
      out.push_back({Tok::SysVar, "!" + upper_case(s.substr(start, i - start)), col});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      out.push_back(lex_number(s, i));
      continue;
    }
    if (c == '\'' || c == '"') {
      std::string text;
      ++i;
      for (;;) {
        // Reports the opening quote's column, not the end of the line.
        if (i >= s.size()) syntax_error(col, "unterminated string");
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {  // a doubled quote stands for itself
            text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += s[i++];
      }
      out.push_back({Tok::Str, text, col});
      continue;
    }
    // The host's newer versions read '&&' as a logical and; minihost has none, and two
    // statement separators would run the halves of a condition as statements.
    if (c == '&' && i + 1 < s.size() && s[i + 1] == '&')
      syntax_error(col, "'&&' (logical and) is not supported; '&' separates statements");
    static const struct {
      char c;
      Tok kind;
    } punct[] = {{'(', Tok::LParen}, {')', Tok::RParen}, {'[', Tok::LBracket}, {']', Tok::RBracket},
                 {',', Tok::Comma},  {':', Tok::Colon},  {'=', Tok::Assign},   {'+', Tok::Plus},
                 {'-', Tok::Minus},  {'*', Tok::Star},   {'/', Tok::Slash},    {'&', Tok::Amp}};
    bool found = false;
    for (const auto &p : punct)
      if (p.c == c) {
        // Each character appears once in the table, so the loop adds at most one token.
        out.push_back({p.kind, std::string(1, c), col});
        found = true;
      }
    if (!found) syntax_error(col, std::string("unexpected character '") + c + "'");
    ++i;
  }
  // Added even for a blank line, which run_line recognises by its single token.
  out.push_back({Tok::End, "", s.size() + 1});
  return out;
}

}  // namespace minihost
