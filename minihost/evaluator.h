// Running the minihost language: run_statement() carries out one parsed statement on a
// session's variables. Values go to standard output; failures are LanguageErrors.
//
// A named variable evaluates to itself (by reference), anything else to a value of its
// own. A call goes to a built-in function, else to a routine the module registered, else,
// when a variable has that name, subscripts it (a(i)). Arguments are passed by reference.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_EVALUATOR_H
#define MINIHOST_EVALUATOR_H

#include "interpreter.h"
#include "syntax.h"

namespace minihost {

Interpreter::Status run_statement(const Stmt &s, Interpreter::Variables &vars);

}  // namespace minihost

#endif
