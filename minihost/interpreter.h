// The minihost language: a small subset of the host's language, enough to make arrays,
// call the module's routines and look at what they return.
//
// One statement a line: `name = expr`, `name[i] = expr`, a procedure call
// `print, a, b` (print, help, message, exit), `if cond then stmt [else stmt]`, or a bare
// expression whose value is printed. Expressions: numbers, strings, variables, system
// variables (!pi, !dpi), [a, b, ...] array literals, unary minus, + - * /, the relational
// operators eq ne lt le gt ge, subscripts a[i], a[i:j], a[*] and function calls (built-in
// or the module's). A named variable given to a module routine is passed by reference.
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

  // Runs one line. Errors are shown on standard error as "% text" (or "% ROUTINE: text")
  // and answered with Status::Error; Status::Exit when the line asked to stop.
  Status run_line(const std::string &line);

  // The variable of that name (any case), or null.
  Variable *variable(const std::string &name);

 private:
  std::map<std::string, VarPtr> vars_;  // keyed by upper-case name
  friend class Evaluator;
};

}  // namespace minihost

#endif
