// The minihost language's built-in functions (array makers, conversions, element-wise
// math, reductions, randomu, systime, print), looked up by upper-case name.
//
// A function gets its arguments as the module's routines do, by reference: a named
// variable is the variable itself, and an unknown name an undefined variable of that
// name, which the evaluator keeps when the function gives it a value (randomu's seed).
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_BUILTINS_H
#define MINIHOST_BUILTINS_H

#include <functional>
#include <string>
#include <vector>

#include "minihost.h"

namespace minihost {

struct Builtin {
  const char *name;
  size_t min_args, max_args;  // checked before run is called
  // The result, or null for a function that has no value (print).
  std::function<VarPtr(const std::vector<Variable *> &)> run;
};

const Builtin *find_builtin(const std::string &name);  // null when there is none

}  // namespace minihost

#endif
