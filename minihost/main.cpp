// minihost: a stand-in host a user types into. Loads the module, then runs statements
// from -e arguments, a script file, or standard input (with a prompt and line editing
// when that is a terminal).
//
// Exit status: 0 when every statement ran, 1 when a statement of a script or -e failed,
// 2 for a usage error, an unreadable script or a module that does not load.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "interpreter.h"
#include "minihost.h"

#if defined(_WIN32)
#include <windows.h>
// A console, not merely a character device (_isatty also says yes for NUL).
static bool stdin_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
#else
#include <unistd.h>
static bool stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }
#endif

#if MINIHOST_HAVE_EDITLINE
#include <editline/readline.h>
#endif

namespace {

const char usage[] =
    "usage: minihost [--module PATH] [-e STATEMENT]... [SCRIPT]\n"
    "  Runs the -e statements in order, then SCRIPT (one statement a line). With neither,\n"
    "  reads statements from standard input, with a prompt when it is a terminal.\n"
    "  --module PATH  load this build of the module instead of the one beside minihost\n";

using Status = minihost::Interpreter::Status;

// Runs statements until one fails or asks to exit. Returns the exit status to stop with,
// or -1 to carry on.
int run_lines(minihost::Interpreter &in, std::istream &lines, const std::string &source) {
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    Status s = in.run_line(line);
    if (s == Status::Exit) return 0;
    if (s == Status::Error) {
      std::fprintf(stderr, "%% Execution halted at: %s, line %d\n", source.c_str(), number);
      return 1;
    }
  }
  return -1;
}

bool read_line(std::string &line) {
#if MINIHOST_HAVE_EDITLINE
  char *text = readline("MINIHOST> ");
  if (!text) return false;
  line = text;
  if (*text) add_history(text);
  std::free(text);
  return true;
#else
  std::fputs("MINIHOST> ", stdout);
  std::fflush(stdout);
  return bool(std::getline(std::cin, line));
#endif
}

int interactive(minihost::Interpreter &in) {
  std::string line;
  while (read_line(line))
    if (in.run_line(line) == Status::Exit) return 0;
  std::fputs("\n", stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::string module = minihost::default_module_path();
  std::vector<std::string> statements;
  std::string script;
  bool have_script = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--module" || a == "-e") && i + 1 >= argc) {
      std::fprintf(stderr, "minihost: %s needs an argument\n%s", a.c_str(), usage);
      return 2;
    }
    if (a == "--module") {
      module = argv[++i];
    } else if (a.rfind("--module=", 0) == 0) {
      module = a.substr(9);
    } else if (a == "-e") {
      statements.push_back(argv[++i]);
    } else if (a == "-h" || a == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "minihost: unknown option %s\n%s", a.c_str(), usage);
      return 2;
    } else if (have_script) {
      std::fprintf(stderr, "minihost: one script at a time\n%s", usage);
      return 2;
    } else {
      script = a;
      have_script = true;
    }
  }

  minihost::set_echo(true);  // the module's messages and errors show as "% ROUTINE: text"
  int load_result = 0;
  std::string error;
  if (!minihost::load_module(module, &load_result, &error)) {
    std::fprintf(stderr, "%% Unable to load module %s: %s\n", module.c_str(), error.c_str());
    return 2;
  }
  if (!load_result) {
    std::fprintf(stderr, "%% Module %s refused to load: its IDL_Load returned 0.\n",
                 module.c_str());
    return 2;
  }

  minihost::Interpreter in;
  for (size_t i = 0; i < statements.size(); ++i) {
    Status s = in.run_line(statements[i]);
    if (s == Status::Exit) return 0;
    if (s == Status::Error) {
      std::fprintf(stderr, "%% Execution halted at: -e statement %d\n", int(i + 1));
      return 1;
    }
  }
  if (have_script) {
    std::ifstream file(script);
    if (!file) {
      std::fprintf(stderr, "%% Unable to open script %s.\n", script.c_str());
      return 2;
    }
    int status = run_lines(in, file, script);
    return status < 0 ? 0 : status;
  }
  if (!statements.empty()) return 0;
  if (stdin_is_terminal()) return interactive(in);
  int status = run_lines(in, std::cin, "<stdin>");
  return status < 0 ? 0 : status;
}
