// How the minihost language reports a failed statement: the file that finds the fault
// throws a LanguageError, and Interpreter::run_line shows it as "% ROUTINE: text" (or
// "% text" without a routine) and ends the statement.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_LANGUAGE_ERROR_H
#define MINIHOST_LANGUAGE_ERROR_H

#include <string>

namespace minihost {

struct LanguageError {
  std::string routine;  // empty for errors of the language itself
  std::string text;
  bool shown = false;  // already printed (minihost's call() shows the module's errors)
};

[[noreturn]] inline void fail(const std::string &text) { throw LanguageError{"", text, false}; }
[[noreturn]] inline void fail_in(const std::string &routine, const std::string &text) {
  throw LanguageError{routine, text, false};
}

}  // namespace minihost

#endif
