// The minihost language's tokens: lex() cuts one line into identifiers (upper case),
// system variables (!PI), numbers with their type, strings and punctuation (among it '&',
// which separates statements), stopping at a ';' comment; the list always ends with an
// End token. Malformed input is a syntax error that names its column.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_LEXER_H
#define MINIHOST_LEXER_H

#include <cstdint>
#include <string>
#include <vector>

#include "minihost.h"

namespace minihost {

enum class Tok {
  End,
  Ident,
  SysVar,
  Number,
  Str,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Colon,
  Assign,
  Plus,
  Minus,
  Star,
  Slash,
  Amp  // '&' between statements
};

struct Token {
  Tok kind;
  std::string text;  // identifiers upper case; string literals unquoted
  size_t column;     // 1-based
  TypeCode num_type = Undefined;
  int64_t ival = 0;
  double dval = 0;
};

std::vector<Token> lex(const std::string &line);

// Fails with "Syntax error at column N: what."
[[noreturn]] void syntax_error(size_t column, const std::string &what);

}  // namespace minihost

#endif
