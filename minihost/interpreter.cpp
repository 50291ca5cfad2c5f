// One line of the minihost language, from text to effect: lexer, parser and evaluator in
// turn, with any failure shown as the host shows errors.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "interpreter.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include "evaluator.h"
#include "language_error.h"
#include "lexer.h"
#include "parser.h"

namespace minihost {

Variable *Interpreter::variable(const std::string &name) {
  auto it = vars_.find(upper_case(name));
  return it == vars_.end() ? nullptr : it->second.get();
}

static Interpreter::Status out_of_memory() {
  std::fflush(stdout);
  std::fprintf(stderr, "%% Unable to allocate memory: to make array.\n");
  return Interpreter::Status::Error;
}

Interpreter::Status Interpreter::run_line(const std::string &line) {
  try {
    std::vector<Token> tokens = lex(line);
    if (tokens.size() == 1) return Status::Ok;  // blank or a comment
    StmtPtr s = parse_line(std::move(tokens));
    return run_statement(*s, vars_);
  } catch (const LanguageError &e) {
    if (!e.shown) {
      std::fflush(stdout);
      if (e.routine.empty())
        std::fprintf(stderr, "%% %s\n", e.text.c_str());
      else
        std::fprintf(stderr, "%% %s: %s\n", e.routine.c_str(), e.text.c_str());
    }
    return Status::Error;
  } catch (const std::bad_alloc &) {
    return out_of_memory();
  } catch (const std::length_error &) {  // larger than a vector can be: no room either
    return out_of_memory();
  } catch (const std::exception &e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%% %s\n", e.what());
    return Status::Error;
  }
}

}  // namespace minihost
