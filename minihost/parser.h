// The minihost language's grammar: parse_line() turns the tokens of one line into a
// statement (syntax.h), or fails with a syntax error that names its column.
//
//   line      := [statement] {& [statement]}
//   statement := IF expr THEN branch [ELSE branch]
//              | FOR name = expr, expr [, expr] DO (statement | block)
//              | simple
//   branch    := block | FOR ... | simple        (no IF: an ELSE has one IF to go with)
//   block     := BEGIN [&] statement {& statement} [&] (END | ENDFOR | ENDIF | ENDELSE)
//                on one line; the word matches the opening: FOR's ENDFOR, THEN's ENDIF,
//                ELSE's ENDELSE, END for any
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
