// The wisdom screen against the library's own reader: on every file the library reads
// whole, the screened import gives the same status and wisdom; on a damaged one it keeps
// everything the library kept, and every undamaged entry after the damage too, and never
// hands the library what it would die on.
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

#include "damaged_wisdom.h"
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

struct Screened {
  wisdom_screening screening;
  bool reported;  // what the store reports as "Bad wisdom data?"
  std::string wisdom;
};

static Screened screened_import(const fs::path &input) {
  fftw_forget_wisdom();
  FILE *f = std::fopen(input.string().c_str(), "r");
  char *text;
  wisdom_screening screening = screen_wisdom(f, &text);
  std::fclose(f);
  bool imported = text && fftw_import_wisdom_from_string(text) == FFTW_SUCCESS;
  std::free(text);
  return {screening, !(imported && screening == wisdom_whole), export_wisdom()};
}

// The library's outcome and the screened one for the same bytes.
static std::pair<Outcome, Screened> both_imports(const std::string &bytes) {
  fs::path input = temp_file("input");
  write_bytes(input, bytes);
  Outcome lib = library_import(input);
  Screened screened = screened_import(input);
  fs::remove(input);
  return {lib, screened};
}

static void expect_same_as_library(const std::string &bytes) {
  auto [lib, screened] = both_imports(bytes);
  ASSERT_FALSE(lib.died);
  ASSERT_EQ(lib.status, FFTW_SUCCESS) << "not a file the library reads whole";
  EXPECT_EQ(screened.screening, wisdom_whole);
  EXPECT_FALSE(screened.reported);
  EXPECT_EQ(screened.wisdom, lib.wisdom);
}

static const std::string good = entry_a;

// Files the library reads whole, in every form its reader accepts.
class ScreenAgrees : public ::testing::TestWithParam<std::pair<const char *, std::string>> {};

TEST_P(ScreenAgrees, WithTheLibrary) {
  expect_same_as_library(expand_wisdom(GetParam().second, token()));
}

INSTANTIATE_TEST_SUITE_P(
    UndamagedFiles, ScreenAgrees,
    ::testing::Values(
        std::pair{"empty_wisdom", std::string("(T)")}, std::pair{"good_entry", "(T " + good + ")"},
        std::pair{"several_entries", "(T " + entry_a + " " + entry_b + " " + entry_c + ")"},
        std::pair{"same_key_twice", "(T " + good + " (5 529 -1 0 7 9 1 66 0))"},
        std::pair{"flags_without_bit", std::string("(T (6 17 -1 0 7 9 0 133 1))")},
        std::pair{"flags_the_library_ignores", std::string("(T (6 1 -1 0 7 9 0 133 1))")},
        std::pair{"recursion_minus_one", std::string("(T (6 529 -1 0 7 9 0 133 -1))")},
        std::pair{"minus_then_blank", std::string("(T (6 529 - 1 0 7 9 0 133 - 0))")},
        std::pair{"leading_zeros_and_minus_zero", std::string("(T (0006 529 -1 -0 7 9 0 133 00))")},
        std::pair{"int_extremes", std::string("(T (6 529 -2147483647 0 7 2147483647 0 133 0))")},
        std::pair{"no_blanks", "(T" + good + entry_b + ")"},
        std::pair{
            "blanks_everywhere",
            std::string(" \n\r\n( T\t(6\n529 -1 0 7 9 0 133 0 )\v\f(5 529 -1 0 7 9 0 111 0))\n\n")},
        std::pair{"trailing_newline", "(T " + good + ")\n"}),
    [](const auto &i) { return std::string(i.param.first); });

// Texts of good entries in the forms the library's reader accepts (blanks anywhere it
// skips them, signs, extreme numbers), as many as a seed makes.
TEST(ScreenAgreesRandom, OnGeneratedFiles) {
  std::mt19937 rng(24);
  auto blanks = [&] {
    static const char kinds[] = " \t\n\r\v\f";
    std::string b;
    for (unsigned k = rng() % 3; k > 0; --k) b += kinds[rng() % 6];
    return b;
  };
  static const long long picks[] = {0, 1, -1, 2, 512, 529, 2147483647, -2147483647};
  for (int file = 0; file < 40; ++file) {
    std::string text = blanks() + "(";
    for (char c : token()) text += blanks() + c;
    for (unsigned e = rng() % 8; e > 0; --e) {
      long long field[9];
      for (long long &f : field)
        f = rng() % 2 ? picks[rng() % 8] : (long long)(rng() % 100000) - 50000;
      if ((int(field[1]) & 512) && field[8] == 1) field[8] = 2;  // what the library dies on
      text += blanks() + "(";
      for (long long f : field)
        text += blanks() + (f < 0 ? "-" + blanks() + std::to_string(-f) : std::to_string(f)) + " ";
      text += blanks() + ")";
    }
    text += blanks() + ")" + blanks();
    SCOPED_TRACE(text);
    expect_same_as_library(text);
  }
}

static bool has_number_beyond_int_max(const std::string &text) {
  for (size_t at = 0; (at = text.find_first_of("0123456789", at)) != std::string::npos;) {
    size_t end = text.find_first_not_of("0123456789", at);
    std::string digits = text.substr(at, end - at);
    if (digits.size() >= 10 && (digits.size() > 10 || digits > "2147483647")) return true;
    at = end;
  }
  return false;
}

// The shared table of damage, against the library: what the library kept, the screen
// keeps too, and every undamaged entry after the damage, without reading a fatal one.
class ScreenRepairs : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(ScreenRepairs, KeepingEveryUndamagedEntry) {
  const DamagedFile &c = GetParam();
  auto [lib, screened] = both_imports(expand_wisdom(c.content, token()));
  std::vector<std::string> kept = c.kept;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(wisdom_entries(screened.wisdom), kept);
  EXPECT_EQ(screened.reported, c.reported);
  // What the library took from a number it overflowed on is dropped on purpose.
  if (!lib.died && !has_number_beyond_int_max(c.content)) {
    for (const std::string &e : wisdom_entries(lib.wisdom))
      EXPECT_NE(std::find(kept.begin(), kept.end(), e), kept.end()) << e << " lost";
    // The library refuses a byte-order mark; nothing else it refuses goes unreported.
    if (lib.status != FFTW_SUCCESS && c.content.rfind(byte_order_mark, 0) != 0) {
      EXPECT_TRUE(c.reported) << "the library refused it";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ScreenRepairs, ::testing::ValuesIn(damaged_files()),
                         [](const auto &i) { return std::string(i.param.name); });

// A number past INT_MAX overflows the library's int arithmetic (undefined behaviour), so
// the screen drops the entry that holds one, in any of its nine places, even where the
// library would survive it; what comes before and after stays.
TEST(ScreenDrops, EntryWithANumberBeyondIntMax) {
  const std::string largest = "(6 529 -1 0 7 2147483647 0 133 0)";
  for (const char *number : {"2147483648", "-2147483648", "4294967296", "99999999999999999999"})
    for (int place = 0; place < 9; ++place) {
      std::string entry = "(";
      for (int i = 0; i < 9; ++i) entry += (i ? " " : "") + std::string(i == place ? number : "1");
      entry += ")";
      fs::path input = temp_file("beyond");
      write_bytes(input, "(" + token() + " " + largest + " " + entry + " " + good + ")");
      Screened screened = screened_import(input);
      fs::remove(input);
      EXPECT_EQ(screened.screening, wisdom_damaged) << entry;
      EXPECT_EQ(wisdom_entries(screened.wisdom), wisdom_entries("(T " + good + " " + largest + ")"))
          << entry;
    }
}
