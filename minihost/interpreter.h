// The minihost language: a small subset of the host's language, enough to make arrays,
// call the module's routines and look at what they return.
//
// Statements: `name = expr`, `name[i] = expr`, a procedure call `print, a, b` (print,
// help, message, exit), `if cond then stmt [else stmt]`, `for i = start, end [, step] do
// stmt`, or a bare expression whose value is printed. `&` joins statements on a line, and
// `do begin & stmt & ... & endfor` (or `then begin & ... & endif`, `else begin & ... &
// endelse`, `end` for any) makes a block; a block starts and ends on one line.
// Expressions: numbers, strings, variables, system variables (!pi, !dpi), [a, b, ...]
// array literals, unary minus, + - * /, the relational operators eq ne lt le gt ge,
// subscripts a[i], a[i:j], a[*] and function calls (built-in or the module's). A named
// variable given to a function is passed by reference.
//
// A line goes through lexer.h (tokens), parser.h (a statement of syntax.h) and
// evaluator.h (running it, with arithmetic.h, builtins.h and print.h); elements.h holds
// the element types and conversions they share.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_INTERPRETER_H
#define MINIHOST_INTERPRETER_H

#include <map>
#include <string>

#include "minihost.h"

namespace minihost {

class Interpreter {
 public:
  enum class Status { Ok, Error, Exit };
  using Variables = std::map<std::string, VarPtr>;  // keyed by upper-case name

  // Runs one line. Errors are shown on standard error as "% text" (or "% ROUTINE: text")
  // and answered with Status::Error; Status::Exit when the line asked to stop.
  Status run_line(const std::string &line);

  // The variable of that name (any case), or null.
  Variable *variable(const std::string &name);

 private:
  Variables vars_;
};

}  // namespace minihost

#endif
