// End-to-end: runs the minihost program with scripts and -e statements as a user would,
// and checks what it prints on each stream and how it exits. Each case has a wisdom file
// of its own; only the round trip and the by-reference case plan, with small lengths.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include "../env.h"
#include "../under_valgrind.h"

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
// With a cap (bytes, Linux only), minihost runs with its address space capped at that.
Outcome run_minihost(std::string args, const std::string &tag, size_t address_space_cap = 0) {
  const std::string key = "{SCRIPTS}";
  for (size_t at; (at = args.find(key)) != std::string::npos;)
    args.replace(at, key.size(), setting("E2E_SCRIPTS", E2E_SCRIPTS));
  std::string out = scratch(tag + ".out"), err = scratch(tag + ".err");
  std::string cmd = quote(setting("E2E_MINIHOST", E2E_MINIHOST)) + " " + args + " >" + quote(out) +
                    " 2>" + quote(err);
#if defined(_WIN32)
  cmd = quote(cmd);         // cmd.exe drops the outermost pair of quotes
  (void)address_space_cap;  // set by this test's launcher there
#else
  if (address_space_cap)
    cmd = "ulimit -v " + std::to_string(address_space_cap / 1024) + " && " + cmd;
#endif
  std::fflush(nullptr);
  std::remove(out.c_str());
  std::remove(err.c_str());
  int raw = std::system(cmd.c_str());
#if defined(_WIN32)
  // Under Wine, now and then in a loaded suite, the C runtime's system() returns -1 with
  // nothing run: no output and no error text. Such a run is tried again, twice at most; a
  // run that printed anything is never repeated.
  for (int again = 0; raw == -1 && again < 2 && slurp(out).empty() && slurp(err).empty(); ++again)
    raw = std::system(cmd.c_str());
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

// The statements and built-ins a script with loops and timing uses. None of these plans.
const Case loop_and_clock_cases[] = {
    {"for_counts_up_to_its_end_and_one_past",
     "-e \"for i = 1, 3 do print, i\" -e \"print, i\"",
     0,
     {},
     {},
     {},
     "1\n2\n3\n4\n"},
    {"for_with_a_step",
     "-e \"for i = 0, 10, 4 do print, i\" -e \"print, i\"",
     0,
     {},
     {},
     {},
     "0\n4\n8\n12\n"},
    {"for_with_a_negative_step_counts_down",
     "-e \"for i = 3, 1, -1 do print, i\" -e \"print, i\"",
     0,
     {},
     {},
     {},
     "3\n2\n1\n0\n"},
    {"for_past_its_end_runs_no_pass",
     "-e \"for i = 5, 1 do print, i\" -e \"print, i\" -e \"for i = 1, 5, -1 do print, i\" "
     "-e \"print, i\"",
     0,
     {},
     {},
     {},
     "5\n1\n"},
    {"for_variable_takes_the_start_value_type",
     "-e \"for i = 1b, 2.9 do x = i\" -e \"help, i\" -e \"for d = 0d, 1, 0.25 do print, d\" "
     "-e \"help, d\"",
     0,
     {},
     {},
     {},
     "I               BYTE      = 3\n0\n0.25\n0.5\n0.75\n1\nD               DOUBLE    = 1.25\n"},
    {"for_body_may_change_the_variable",
     "-e \"for i = 0, 10 do i = i + 4\" -e \"print, i\"",
     0,
     {},
     {},
     {},
     "15\n"},
    {"for_nests_and_runs_if",
     "-e \"for i = 1, 2 do for j = 1, 2 do if j ne i then print, i, j else print, 'same'\"",
     0,
     {},
     {},
     {},
     "same\n1 2\n2 1\nsame\n"},
    {"for_ends_where_an_integer_would_wrap",
     "-e \"for b = 254b, 255b do print, b\" -e \"help, b\"",
     0,
     {},
     {},
     {},
     "254\n255\nB               BYTE      = 0\n"},
    {"for_step_of_zero",
     "-e \"for i = 0, 3, 0 do print, i\"",
     1,
     {"% FOR loop step must not be 0 (the step takes the start value's type, LONG).\n"},
     {},
     {},
     ""},
    {"for_step_that_is_zero_in_the_start_type",
     "-e \"for i = 0, 3, 0.5 do print, i\"",
     1,
     {"% FOR loop step must not be 0 (the step takes the start value's type, LONG).\n"},
     {},
     {},
     ""},
    {"for_step_lost_in_rounding",
     "-e \"for x = 1d16, 2d16 do x = x\"",
     1,
     {"% FOR loop step is too small to change X.\n"},
     {},
     {},
     ""},
    {"for_stops_at_an_error_in_its_body",
     "-e \"for i = 0, 3 do print, 10 / (2 - i)\" -e \"print, 'after'\"",
     1,
     {"% Program caused arithmetic error: Integer divide by 0\n",
      "% Execution halted at: -e statement 1\n"},
     {},
     {},
     "5\n10\n"},
    {"for_body_may_exit", "-e \"for i = 0, 3 do exit\" -e \"print, 'after'\"", 0, {}, {}, {}, ""},
    {"for_complex_bound",
     "-e \"for i = dcomplex(1, 0), 3 do print, i\"",
     1,
     {"% FOR loop values must be real numbers: <Expression>.\n"},
     {},
     {},
     ""},
    {"for_array_bound",
     "-e \"for i = 0, [1, 2] do print, i\"",
     1,
     {"% Expression must be a scalar in this context: <Expression>.\n"},
     {},
     {},
     ""},
    {"for_string_bound",
     "-e \"for i = 'a', 3 do print, i\"",
     1,
     {"% String expression not allowed in this context: <Expression>.\n"},
     {},
     {},
     ""},
    {"for_undefined_bound",
     "-e \"for i = 0, n do print, i\"",
     1,
     {"% Variable is undefined: N.\n"},
     {},
     {},
     ""},
    {"for_without_an_end",
     "-e \"for i = 0 do print, i\"",
     1,
     {"% Syntax error at column 11: expected ',' and the loop's end value.\n"},
     {},
     {},
     ""},
    {"for_without_do",
     "-e \"for i = 0, 1 print, i\"",
     1,
     {"% Syntax error at column 14: expected DO.\n"},
     {},
     {},
     ""},
    {"for_without_a_variable",
     "-e \"for 3 = 0, 1 do print, 3\"",
     1,
     {"% Syntax error at column 5: expected the loop variable's name after FOR.\n"},
     {},
     {},
     ""},
    {"for_with_a_block_left_open",
     "-e \"for i = 0, 1 do begin\"",
     1,
     {"% Syntax error at column 17: BEGIN without ENDFOR: a block ends on the line it starts "
      "(BEGIN & ... & ENDFOR).\n"},
     {},
     {},
     ""},
    // An undefined seed starts from the clock; these bounds hold for any seed but a
    // broken generator.
    {"randomu_range_and_type",
     "-e \"r = randomu(seed, 10000)\" -e \"help, r, seed\" "
     "-e \"print, min(r) ge 0, max(r) lt 1, min(r) lt 0.01, max(r) gt 0.99\" "
     "-e \"print, abs(total(r) / 10000 - 0.5) lt 0.02\"",
     0,
     {},
     {"R               FLOAT     = Array[10000]\nSEED            LONG64    = ", "\n1 1 1 1\n1\n"},
     {},
     nullptr},
    {"randomu_sequence_continues_through_the_seed",
     "-e \"seed = 7\" -e \"a = randomu(seed, 3)\" -e \"b = randomu(seed, 2)\" -e \"seed = 7\" "
     "-e \"c = randomu(seed, 5)\" -e \"print, total(c eq [a, b]), total(randomu(seed, 5) eq c)\"",
     0,
     {},
     {},
     {},
     "5 0\n"},
    {"randomu_seeds_from_the_clock_differ",
     "-e \"a = randomu(s1, 4)\" -e \"b = randomu(s2, 4)\" -e \"print, total(a eq b)\"",
     0,
     {},
     {},
     {},
     "0\n"},
    {"randomu_dimensions",
     "-e \"help, randomu(s, 2, 3), randomu(s, [4]), randomu(s)\"",
     0,
     {},
     {"<Expression>    FLOAT     = Array[2, 3]\n<Expression>    FLOAT     = Array[4]\n"
      "<Expression>    FLOAT     = 0"},
     {},
     nullptr},
    {"randomu_zero_length",
     "-e \"r = randomu(s, 0)\"",
     1,
     {"% RANDOMU: Array dimensions must be greater than 0.\n"},
     {},
     {},
     ""},
    {"randomu_string_seed",
     "-e \"s = 'text'\" -e \"r = randomu(s, 2)\"",
     1,
     {"% RANDOMU: String expression not allowed in this context: S.\n"},
     {},
     {},
     ""},
    {"randomu_array_seed",
     "-e \"s = [1, 2]\" -e \"r = randomu(s, 2)\"",
     1,
     {"% RANDOMU: Expression must be a scalar in this context: S.\n"},
     {},
     {},
     ""},
    {"randomu_without_a_seed",
     "-e \"r = randomu()\"",
     1,
     {"% RANDOMU: Incorrect number of arguments.\n"},
     {},
     {},
     ""},
    {"systime_seconds_increase",
     "-e \"t0 = systime(1)\" -e \"for i = 1, 100000 do x = sqrt(i)\" -e \"t1 = systime(1)\" "
     "-e \"help, t0\" -e \"print, t1 gt t0, t0 gt 1.6d9\"",
     0,
     {},
     {"T0              DOUBLE    = 1", "\n1 1\n"},
     {},
     nullptr},
    {"systime_text",
     "-e \"print, strlen(systime()), strlen(systime(0))\"",
     0,
     {},
     {},
     {},
     "24 24\n"},
    {"systime_with_two_arguments",
     "-e \"t = systime(1, 2)\"",
     1,
     {"% SYSTIME: Incorrect number of arguments.\n"},
     {},
     {},
     ""},
};

// '&' between statements and BEGIN ... END blocks, all on one line. A line with a syntax
// error runs none of its statements.
const Case statement_and_block_cases[] = {
    {"separator_runs_statements_in_order",
     "-e \"a = 1 & b = a + 1 & print, a, b\"",
     0,
     {},
     {},
     {},
     "1 2\n"},
    {"separator_in_a_string_or_comment_is_text",
     "-e \"print, 'a & b' & print, 2 ; & print, 3\"",
     0,
     {},
     {},
     {},
     "a & b\n2\n"},
    {"empty_statements_are_skipped",
     "-e \"& a = 1 & & print, a &\" -e \"&\"",
     0,
     {},
     {},
     {},
     "1\n"},
    {"error_stops_the_rest_of_the_line",
     "-e \"a = 1 & b = c & print, 'not run'\" -e \"print, a\"",
     1,
     {"% Variable is undefined: C.\n", "% Execution halted at: -e statement 1\n"},
     {},
     {},
     ""},
    {"for_body_without_begin_is_one_statement",
     "-e \"for i = 0, 2 do print, i & print, 'after', i\"",
     0,
     {},
     {},
     {},
     "0\n1\n2\nafter 3\n"},
    {"for_block_runs_every_statement_each_pass",
     "-e \"s = 0 & for k = 0, 3 do begin & a = 2 * k & s = s + a & print, k, a & endfor & "
     "print, s, k\"",
     0,
     {},
     {},
     {},
     "0 0\n1 2\n2 4\n3 6\n12 4\n"},
    {"for_block_may_make_no_pass",
     "-e \"n = 0 & for k = 5, 1 do begin & n = n + 1 & print, 'never' & end & print, n, k\"",
     0,
     {},
     {},
     {},
     "0 5\n"},
    {"for_blocks_nest",
     "-e \"for i = 0, 1 do begin & for j = 0, 2, 2 do begin & print, i, j & endfor & "
     "print, 'row', i & endfor\"",
     0,
     {},
     {},
     {},
     "0 0\n0 2\nrow 0\n1 0\n1 2\nrow 1\n"},
    {"for_block_holds_an_if_with_else",
     "-e \"for i = 0, 2 do begin & if i eq 1 then print, 'one' else print, i & print, '-' & "
     "endfor\"",
     0,
     {},
     {},
     {},
     "0\n-\none\n-\n2\n-\n"},
    {"if_blocks_for_then_and_else",
     "-e \"for x = 1, 3 do if x ge 2 then begin & y = x * 10 & print, 'big', y & endif "
     "else begin & print, 'small' & print, x & endelse\"",
     0,
     {},
     {},
     {},
     "small\n1\nbig 20\nbig 30\n"},
    {"end_closes_any_block",
     "-e \"if 0 then begin & print, 'a' & end else begin & print, 'b' & end & print, 'c'\"",
     0,
     {},
     {},
     {},
     "b\nc\n"},
    {"block_may_exit",
     "-e \"for i = 0, 3 do begin & print, i & exit & endfor\" -e \"print, 'after'\"",
     0,
     {},
     {},
     {},
     "0\n"},
    {"error_in_a_block_stops_the_loop",
     "-e \"for i = 0, 3 do begin & print, i & x = 10 / (1 - i) & endfor & print, 'after'\"",
     1,
     {"% Program caused arithmetic error: Integer divide by 0\n"},
     {},
     {},
     "0\n1\n"},
    {"block_left_open_runs_nothing",
     "-e \"print, 'first' & for i = 0, 3 do begin & print, i\"",
     1,
     {"% Syntax error at column 34: BEGIN without ENDFOR: a block ends on the line it starts "
      "(BEGIN & ... & ENDFOR).\n"},
     {},
     {},
     ""},
    {"if_block_left_open",
     "-e \"if 1 then begin & print, 1\"",
     1,
     {"% Syntax error at column 11: BEGIN without ENDIF: a block ends on the line it starts "
      "(BEGIN & ... & ENDIF).\n"},
     {},
     {},
     ""},
    {"endfor_without_begin",
     "-e \"a = 1 & endfor\"",
     1,
     {"% Syntax error at column 9: ENDFOR without a BEGIN.\n"},
     {},
     {},
     ""},
    {"endfor_after_the_block_closed",
     "-e \"for i = 0, 1 do begin & a = i & endfor & endfor\"",
     1,
     {"% Syntax error at column 42: ENDFOR without a BEGIN.\n"},
     {},
     {},
     ""},
    {"endif_closing_a_for_block",
     "-e \"for i = 0, 1 do begin & a = i & endif\"",
     1,
     {"% Syntax error at column 33: ENDIF does not close FOR ... DO BEGIN: expected ENDFOR or "
      "END.\n"},
     {},
     {},
     ""},
    {"endelse_closing_a_then_block",
     "-e \"if 1 then begin & a = 1 & endelse\"",
     1,
     {"% Syntax error at column 27: ENDELSE does not close IF ... THEN BEGIN: expected ENDIF or "
      "END.\n"},
     {},
     {},
     ""},
    {"begin_on_its_own",
     "-e \"begin & a = 1 & end\"",
     1,
     {"% Syntax error at column 1: BEGIN starts a block only after DO, THEN or ELSE.\n"},
     {},
     {},
     ""},
    {"logical_and_is_not_a_separator",
     "-e \"if 1 && 1 then print, 'yes'\"",
     1,
     {"% Syntax error at column 6: '&&' (logical and) is not supported; '&' separates "
      "statements.\n"},
     {},
     {},
     ""},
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
  // The module's wisdom messages, by their words (not "wisdom" alone: a checkout's own
  // path, shown in some errors, may hold that word).
  for (const char *said : {"wisdom file", "wisdom data", "wisdom from file", "wisdom to file"})
    EXPECT_LACKS(r.err, said);
  EXPECT_FALSE(exists(wisdom));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scripted, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(LoopsAndClock, Scripted, ::testing::ValuesIn(loop_and_clock_cases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(StatementsAndBlocks, Scripted,
                         ::testing::ValuesIn(statement_and_block_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Running out of memory: each statement asks for more than minihost can have on this build
// whatever the machine, and fails as the host's statement would, never ending the process.
// A 32-bit process has 2 GiB of address space and vectors of at most 2^31 - 1 bytes; on
// 64 bits minihost runs with its address space capped: on Linux by the shell that starts
// it, under Wine by the launcher of this test (E2E_ADDRESS_SPACE_CAP says so), as a
// Windows program cannot cap its child.
struct MemoryCase {
  std::string name, statement, error;
};

std::vector<MemoryCase> memory_cases(size_t cap) {
  const std::string array = "Unable to allocate memory: to make array.\n";
  if (sizeof(void *) == 4)
    return {
        {"make_array_beyond_address_space", "x = bytarr(2147483647)", "% BYTARR: " + array},
        {"make_array_beyond_vector_size", "x = dcomplexarr(134217728)", "% DCOMPLEXARR: " + array},
        // 2^28 + 1 elements of 16 bytes: the byte count does not fit 32 bits.
        {"make_array_beyond_size_type", "x = dcomplexarr(268435457)", "% DCOMPLEXARR: " + array},
        {"convert", "b = bytarr(134217728) & x = dcomplex(b)", "% DCOMPLEX: " + array},
        {"copy_on_assignment", "x = bytarr(400000000) & y = x & z = x & u = x & v = x & w = x",
         "% " + array},
        {"convert_for_a_routine", "b = bytarr(134217728) & w = fftw_make_plan(16, -1, b, 1, b, 1)",
         "% FFTW_MAKE_PLAN: Unable to allocate memory: to convert to DComplex.\n"},
    };
  // A byte array a twelfth of the cap, converted to double complex, needs 4/3 of it.
  std::string bytes = std::to_string(cap / 12);
  std::vector<MemoryCase> cases = {
      {"make_array", "x = dcomplexarr(2147483647)", "% DCOMPLEXARR: " + array},
      {"convert", "b = bytarr(" + bytes + ") & x = dcomplex(b)", "% DCOMPLEX: " + array},
      {"convert_for_a_routine",
       "b = bytarr(" + bytes + ") & w = fftw_make_plan(16, -1, b, 1, b, 1)",
       "% FFTW_MAKE_PLAN: Unable to allocate memory: to convert to DComplex.\n"},
  };
#if !defined(_WIN32)
  // Three fifths of the cap, twice: Wine itself takes too much of a cap for this.
  cases.push_back({"copy_on_assignment", "x = bytarr(" + std::to_string(cap / 5 * 3) + ") & y = x",
                   "% " + array});
#endif
  return cases;
}

size_t address_space_cap() {
#if defined(_WIN32)
  const char *cap = std::getenv("E2E_ADDRESS_SPACE_CAP");
  return cap ? size_t(std::strtoull(cap, nullptr, 10)) : 0;
#else
  return size_t(256) << 20;
#endif
}

void PrintTo(const MemoryCase &c, std::ostream *os) { *os << c.name; }

class RunningOutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(RunningOutOfMemory, IsAnErrorOfTheStatement) {
#if defined(E2E_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
  if (under_valgrind()) GTEST_SKIP() << "valgrind maps its own address space";
  size_t cap = address_space_cap();
  if (sizeof(void *) == 8 && !cap) GTEST_SKIP() << "no cap on minihost's address space";
  const MemoryCase &c = GetParam();
  wisdom_file();
  Outcome r = run_minihost(
      "-e \"print, 'before'\" -e \"" + c.statement + "\" -e \"print, 'after'\"", "", cap);
  EXPECT_EQ(r.status, 1) << "stdout:\n" << r.out << "stderr:\n" << r.err;
  EXPECT_EQ(r.out, "before\n");
  EXPECT_EQ(r.err, c.error + "% Execution halted at: -e statement 2\n");
}

INSTANTIATE_TEST_SUITE_P(ThisBuild, RunningOutOfMemory,
                         ::testing::ValuesIn(memory_cases(address_space_cap())),
                         [](const auto &info) { return info.param.name; });

// systime(1) is the time of day in seconds, not merely a number that grows.
TEST(Clock, SystimeIsSecondsSince1970) {
  wisdom_file();
  double before = double(std::time(nullptr));
  Outcome r = run_minihost("-e \"print, systime(1)\"", "");
  double after = double(std::time(nullptr));
  EXPECT_EQ(r.status, 0) << r.err;
  double t = std::strtod(r.out.c_str(), nullptr);
  EXPECT_GE(t, before - 1) << r.out;
  EXPECT_LE(t, after + 1) << r.out;
}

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
