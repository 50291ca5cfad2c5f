// The minihost language's grammar: parse_line() turns the tokens of one line into a
// statement (syntax.h), or fails with a syntax error that names its column.
//
//   statement := IF expr THEN simple [ELSE simple]
//              | FOR name = expr, expr [, expr] DO statement
//              | simple
//   simple    := name = expr | name[index] = expr | name[, expr]... | expr
//   expr      := additive {(EQ|NE|LT|LE|GT|GE) additive}
//   additive  := term {(+|-) term};  term := unary {(*|/) unary}
//   unary     := (+|-) unary | postfix;  postfix := primary {[index]}
//   primary   := number | string | !name | name | name(args) | (expr) | [items]
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_PARSER_H
#define MINIHOST_PARSER_H

#include <vector>

#include "lexer.h"
#include "syntax.h"

namespace minihost {

StmtPtr parse_line(std::vector<Token> tokens);

}  // namespace minihost

#endif
