// The wisdom screen must agree with the library's own reader on every input: where the
// library survives an import, the screened import gives the same status and wisdom;
// where it would end the process, the screened import keeps what the library had taken
// before it died, and reports failure.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "wisdom.h"

namespace fs = std::filesystem;

static std::string export_wisdom() {
  char *text = fftw_export_wisdom_to_string();
  std::string s = text;
  fftw_free(text);
  return s;
}

static std::string token() {
  fftw_forget_wisdom();
  std::string e = export_wisdom();
  return e.substr(1, e.size() - 2);
}

static fs::path temp_file(const std::string &what) {
  static std::random_device random;
  return fs::temp_directory_path() / ("wisefft-screen-" + what + "-" + std::to_string(random()) +
                                      "-" + std::to_string(random()));
}

static void write_bytes(const fs::path &p, const std::string &bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

static std::string read_bytes(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// What the library itself does with the file, found in a child process that may die.
static fs::path library_outcome_file;
static void record_death(const char *) {
  std::ofstream(library_outcome_file, std::ios::binary) << "died\n" << export_wisdom();
}

struct Outcome {
  bool died;
  int status;
  std::string wisdom;
};

// Where death tests run the test program afresh (Windows) instead of forking, the child
// learns the parent's outcome file from the environment rather than choosing its own.
static fs::path outcome_file() {
  static const char variable[] = "WISEFFT_SCREEN_OUTCOME";
  if (const char *name = std::getenv(variable)) return name;
  fs::path p = temp_file("outcome");
#if defined(_WIN32)
  _putenv_s(variable, p.string().c_str());
#else
  setenv(variable, p.string().c_str(), 1);
#endif
  return p;
}

static Outcome library_import(const fs::path &input) {
  library_outcome_file = outcome_file();
  EXPECT_EXIT(
      {
        fftw_forget_wisdom();
        fftw_die_hook = record_death;
        FILE *f = std::fopen(input.string().c_str(), "r");
        int status = fftw_import_wisdom_from_file(f);
        std::ofstream(library_outcome_file, std::ios::binary) << "status " << status << "\n"
                                                              << export_wisdom();
        std::exit(0);
      },
      [](int) { return true; }, "");
  std::string text = read_bytes(library_outcome_file);
  fs::remove(library_outcome_file);
  Outcome o{};
  std::istringstream s(text);
  std::string word;
  s >> word;
  o.died = word == "died";
  if (!o.died) s >> o.status;
  s.get();
  std::getline(s, o.wisdom, '\0');
  return o;
}

static int next_byte(void *data) {
  auto *c = static_cast<std::pair<const char *, const char *> *>(data);
  return c->first < c->second ? static_cast<unsigned char>(*c->first++) : EOF;
}

static Outcome screened_import(const fs::path &input) {
  fftw_forget_wisdom();
  FILE *f = std::fopen(input.string().c_str(), "r");
  char *bytes;
  size_t length = screen_wisdom(f, &bytes);
  std::fclose(f);
  std::pair<const char *, const char *> cursor{bytes, bytes + length};
  int status = fftw_import_wisdom(next_byte, &cursor);
  std::free(bytes);
  return {false, status, export_wisdom()};
}

struct ScreenCase {
  const char *name;
  std::string text;  // "T" stands for the library's version token
  bool library_dies;
};

static std::string expand(std::string text) {
  std::string t = token(), out;
  for (char c : text) out += c == 'T' ? t : std::string(1, c);
  return out;
}

class ScreenAgrees : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenAgrees, WithTheLibrary) {
  const ScreenCase &c = GetParam();
  fs::path input = temp_file("input");
  write_bytes(input, expand(c.text));
  Outcome lib = library_import(input);
  Outcome screened = screened_import(input);
  fs::remove(input);

  ASSERT_EQ(lib.died, c.library_dies) << "the case's premise about the library is wrong";
  if (lib.died) {
    EXPECT_EQ(screened.status, FFTW_FAILURE);
  } else {
    EXPECT_EQ(screened.status, lib.status);
  }
  EXPECT_EQ(screened.wisdom, lib.wisdom);
}

static const std::string good = "(5 529 -1 0 7 9 0 111 0)";
static const std::string fatal = "(6 529 -1 0 7 9 0 133 1)";

INSTANTIATE_TEST_SUITE_P(
    Inputs, ScreenAgrees,
    ::testing::Values(
        ScreenCase{"empty_wisdom", "(T)", false},
        ScreenCase{"good_entry", "(T " + good + ")", false},
        ScreenCase{"fatal_entry", "(T " + fatal + ")", true},
        ScreenCase{"fatal_after_good", "(T " + good + " " + fatal + " (7 529 -1 0 1 1 0 155 0))",
                   true},
        ScreenCase{"two_fatal", "(T " + fatal + " " + fatal + ")", true},
        ScreenCase{"flag_bit_alone", "(T (6 512 -1 0 7 9 0 133 1))", true},
        ScreenCase{"flags_without_bit", "(T (6 17 -1 0 7 9 0 133 1))", false},
        ScreenCase{"negative_flags_with_bit", "(T (6 -511 -1 0 7 9 0 133 1))", true},
        ScreenCase{"recursion_minus_one", "(T (6 529 -1 0 7 9 0 133 -1))", false},
        ScreenCase{"minus_then_blank", "(T (6 529 -1 0 7 9 0 133 - 1))", false},
        ScreenCase{"recursion_wraps_to_one", "(T (6 529 -1 0 7 9 0 133 4294967297))", true},
        ScreenCase{"flags_wrap_to_bit", "(T (6 4294967825 -1 0 7 9 0 133 1))", true},
        ScreenCase{"blanks_everywhere", " \n( T\t(6\n529 -1 0 7 9 0 133 1 )\n)\n", true},
        ScreenCase{"fatal_at_end_of_file", "(T " + good + " " + fatal, true},
        ScreenCase{"fatal_then_nul", "(T " + fatal + std::string(1, '\0') + "junk", true},
        ScreenCase{"fatal_without_close", "(T (6 529 -1 0 7 9 0 133 1", false},
        ScreenCase{"nul_inside_entry", "(T (6 529 -1 0 7 9 0 133 " + std::string(1, '\0') + "1))",
                   false},
        ScreenCase{"eight_numbers", "(T (6 529 -1 0 7 9 0 133))", false},
        ScreenCase{"ten_numbers", "(T (6 529 -1 0 7 9 0 133 1 5))", false},
        ScreenCase{"other_version", "(FFTW-0.0.0 " + fatal + ")", false},
        ScreenCase{"fatal_after_close", "(T)" + fatal, false},
        ScreenCase{"high_byte", "(T \xff" + fatal + ")", false},
        ScreenCase{"garbage", "hello", false}, ScreenCase{"nothing", "", false}),
    [](const ::testing::TestParamInfo<ScreenCase> &i) { return std::string(i.param.name); });

// The version token spaced out is still the token to the library's reader.
TEST(ScreenAgreesSpaced, VersionTokenWithBlanks) {
  std::string spaced;
  for (char c : token()) spaced += std::string(1, c) + " ";
  fs::path input = temp_file("spaced");
  write_bytes(input, "(" + spaced + good + " " + fatal + ")");
  Outcome lib = library_import(input);
  Outcome screened = screened_import(input);
  fs::remove(input);
  EXPECT_TRUE(lib.died);
  EXPECT_EQ(screened.status, FFTW_FAILURE);
  EXPECT_EQ(screened.wisdom, lib.wisdom);
  EXPECT_NE(screened.wisdom.find(good), std::string::npos);
}

// A number past INT_MAX overflows the library's int arithmetic (undefined behaviour), so
// the screen ends the text before the entry that holds one, in any of its nine places,
// even where the library would survive it; what comes before stays.
TEST(ScreenCuts, EntryWithANumberBeyondIntMax) {
  const std::string largest = "(6 529 -1 0 7 2147483647 0 133 0)";
  for (const char *number : {"2147483648", "-2147483648", "4294967296", "99999999999999999999"})
    for (int place = 0; place < 9; ++place) {
      std::string entry = "(";
      for (int i = 0; i < 9; ++i) entry += (i ? " " : "") + std::string(i == place ? number : "1");
      entry += ")";
      fs::path input = temp_file("beyond");
      write_bytes(input, expand("(T " + good + " " + largest + " " + entry + " " + good + ")"));
      Outcome screened = screened_import(input);
      fs::remove(input);
      std::string want = expand("(T " + largest + " " + good + ")");
      EXPECT_EQ(screened.status, FFTW_FAILURE) << entry;
      EXPECT_EQ(screened.wisdom, want) << entry;
    }
}
