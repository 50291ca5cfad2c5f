// End-to-end: runs the minihost program with scripts and -e statements as a user would,
// and checks what it prints on each stream and how it exits. Each case has a wisdom file
// of its own; only the round trip and the by-reference case plan, with small lengths.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "../env.h"

namespace {

std::string setting(const char *env, const char *built_in) {
  const char *v = std::getenv(env);
  return v && *v ? v : built_in;
}

std::string quote(const std::string &s) { return "\"" + s + "\""; }

std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  std::string text = s.str();
  std::string out;  // Windows builds write CR LF
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

bool exists(const std::string &path) { return bool(std::ifstream(path)); }

// A scratch path for this test: its name with the characters a file name may not hold
// replaced.
std::string scratch(const std::string &suffix) {
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char &c : name)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return setting("E2E_TMP", E2E_TMP) + "/" + name + suffix;
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs minihost with these arguments (already quoted for the shell; {SCRIPTS} stands for
// the directory of the test scripts).
Outcome run_minihost(std::string args, const std::string &tag) {
  const std::string key = "{SCRIPTS}";
  for (size_t at; (at = args.find(key)) != std::string::npos;)
    args.replace(at, key.size(), setting("E2E_SCRIPTS", E2E_SCRIPTS));
  std::string out = scratch(tag + ".out"), err = scratch(tag + ".err");
  std::string cmd = quote(setting("E2E_MINIHOST", E2E_MINIHOST)) + " " + args + " >" + quote(out) +
                    " 2>" + quote(err);
#if defined(_WIN32)
  cmd = quote(cmd);  // cmd.exe drops the outermost pair of quotes
#endif
  std::fflush(nullptr);
  int raw = std::system(cmd.c_str());
#if defined(_WIN32)
  int status = raw;
#else
  int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  return {status, slurp(out), slurp(err)};
}

std::string wisdom_file() {
  std::string path = scratch(".wisdom");
  std::remove(path.c_str());
  set_env("IDL_FFTW_WISDOM", path);
  return path;
}

#define EXPECT_CONTAINS(text, part) \
  EXPECT_NE((text).find(part), std::string::npos) << "missing: " << (part) << "\nin:\n" << (text)
#define EXPECT_LACKS(text, part) \
  EXPECT_EQ((text).find(part), std::string::npos) << "unexpected: " << (part) << "\nin:\n" << (text)

struct Case {
  const char *name;
  std::string args;
  int status;
  std::vector<std::string> err_has;
  std::vector<std::string> out_has;
  std::vector<std::string> out_lacks;
  const char *out_is;  // the whole standard output, or null
};

// None of these plans, so none may touch the wisdom file or say anything about it.
const Case cases[] = {
    {"error_stops_script",
     "{SCRIPTS}/two_d_array.pro",
     1,
     {"% FFTW_ONE: Input array must be 1-D\n",
      "% Execution halted at: ", "two_d_array.pro, line 4"},
     {"before"},
     {"after"},
     nullptr},
    {"script_on_standard_input",
     "< {SCRIPTS}/two_d_array.pro",
     1,
     {"% FFTW_ONE: Input array must be 1-D\n", "<stdin>, line 4"},
     {"before"},
     {"after", "MINIHOST>"},
     nullptr},
    {"string_variable_argument",
     "-e \"s = 'text'\" -e \"y = fftw_one(s)\"",
     1,
     {"% FFTW_ONE: String expression not allowed in this context: S.\n"},
     {},
     {},
     nullptr},
    {"string_constant_argument",
     "-e \"y = fftw_one('text')\"",
     1,
     {"% FFTW_ONE: String expression not allowed in this context: <Expression>.\n"},
     {},
     {},
     nullptr},
    {"scalar_argument",
     "-e \"y = fftw_one(5)\"",
     1,
     {"% FFTW_ONE: Expression must be an array in this context: <Expression>.\n"},
     {},
     {},
     nullptr},
    {"undefined_variable_argument",
     "-e \"w = fftw_make_plan(n, -1, a, 1, b, 1)\"",
     1,
     {"% FFTW_MAKE_PLAN: Variable is undefined: N.\n"},
     {},
     {},
     nullptr},
    {"undefined_variable_in_expression",
     "-e \"print, q + 1\"",
     1,
     {"% Variable is undefined: Q.\n"},
     {},
     {},
     nullptr},
    {"too_many_arguments",
     "-e \"y = fftw_one(1, 2)\"",
     1,
     {"% FFTW_ONE: Incorrect number of arguments.\n"},
     {},
     {},
     nullptr},
    {"too_few_arguments",
     "-e \"w = fftw_make_plan(16, -1)\"",
     1,
     {"% FFTW_MAKE_PLAN: Incorrect number of arguments.\n"},
     {},
     {},
     nullptr},
    {"unknown_function",
     "-e \"y = fftw_two(1)\"",
     1,
     {"% Attempt to call undefined function: FFTW_TWO.\n"},
     {},
     {},
     nullptr},
    {"syntax_error",
     "-e \"x = (1 +\"",
     1,
     {"% Syntax error at column 9: unexpected end of line."},
     {},
     {},
     nullptr},
    {"statements_run_in_order",
     "-e \"a = 2\" -e \"print, a * 3\" -e \"print, 'done'\"",
     0,
     {},
     {},
     {},
     "6\ndone\n"},
    {"statements_stop_at_the_first_error",
     "-e \"print, 1\" -e \"print, nosuch\" -e \"print, 3\"",
     1,
     {"% Variable is undefined: NOSUCH.\n", "% Execution halted at: -e statement 2\n"},
     {},
     {},
     "1\n"},
    {"module_that_does_not_load",
     "--module {SCRIPTS}/no-such-module.so -e \"print, 1\"",
     2,
     {"% Unable to load module ", "no-such-module.so"},
     {},
     {},
     ""},
    {"language_subset",
     "{SCRIPTS}/language.pro",
     0,
     {},
     {},
     {},
     R"(3 -3 3.5 10 14
<Expression>    INT       = 2
<Expression>    LONG      = 2
<Expression>    LONG64    = 2
<Expression>    DOUBLE    = 2.5
<Expression>    DCOMPLEX  = (2, 2)
<Expression>    DOUBLE    = Array[3]
4 -2147483648 3000000000
0 2 4 6 8
2 8 2 4 6
6 8
100 5 0
100 2 120 6
(1, 3) (2, -4)
3.16227766016838 4.47213595499958
1 2
3 -4
(-5, 10) (1, -2)
It's a "string" 4
1 0 1
1 0
five
no
3 -3 0 2
3 42
4 1 3.141593 3.14159265358979
function form 1
A               LONG      = Array[2, 3]
<Expression>    DOUBLE    = Array[2]
<Expression>    DCOMPLEX  = Array[3]
<Expression>    FLOAT     = Array[2]
1 1
1 1
1 1
)"},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Scripted : public ::testing::TestWithParam<Case> {};

TEST_P(Scripted, PrintsAndExitsAsAUserSees) {
  const Case &c = GetParam();
  std::string wisdom = wisdom_file();
  Outcome r = run_minihost(c.args, "");
  EXPECT_EQ(r.status, c.status) << "stdout:\n" << r.out << "stderr:\n" << r.err;
  for (const std::string &s : c.err_has) EXPECT_CONTAINS(r.err, s);
  for (const std::string &s : c.out_has) EXPECT_CONTAINS(r.out, s);
  for (const std::string &s : c.out_lacks) EXPECT_LACKS(r.out, s);
  if (c.out_is) {
    EXPECT_EQ(r.out, c.out_is);
  }
  EXPECT_LACKS(r.err, "wisdom");
  EXPECT_FALSE(exists(wisdom));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scripted, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The demo twice over one wisdom file: the first run plans from nothing and writes the
// file, the second reads it and plans from it without rewriting it.
TEST(Demo, RoundTripTwiceOverOneWisdomFile) {
  std::string wisdom = wisdom_file();
  const std::string demo = quote(setting("E2E_DEMO", E2E_DEMO));
  const std::string spikes = "\n0 8 0 0 0 0 0 0 0 0 0 0 0 0 0 8\n";

  Outcome first = run_minihost(demo, "first");
  EXPECT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_CONTAINS(first.err, "% FFTW_MAKE_PLAN: Can't read wisdom file.\n");
  EXPECT_CONTAINS(first.err, "% FFTW_MAKE_PLAN: Wrote wisdom to file\n");
  EXPECT_CONTAINS(first.out, spikes);
  EXPECT_CONTAINS(first.out, "\nPASS\n");
  ASSERT_TRUE(exists(wisdom));
  std::string written = slurp(wisdom);

  Outcome second = run_minihost(demo, "second");
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_EQ(second.err, "% FFTW_MAKE_PLAN: Imported wisdom from file.\n");
  EXPECT_CONTAINS(second.out, spikes);
  EXPECT_CONTAINS(second.out, "\nPASS\n");
  EXPECT_EQ(slurp(wisdom), written);
}

// Named arguments are passed by reference: the planner's scratch writes reach a
// double-complex sample array, while a float one is converted and stays as it was.
TEST(Arguments, SampleArraysArePassedByReference) {
  wisdom_file();
  Outcome r = run_minihost("{SCRIPTS}/by_reference.pro", "");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_CONTAINS(r.out, "double complex input after planning: 0\n");
  EXPECT_CONTAINS(r.out, "float input after planning: 36\n");
  EXPECT_CONTAINS(r.out, "W               STRING    = '(FFTW-");
}

}  // namespace
