// The codelet generator stops, with a message naming the file and the line, on every input
// it cannot translate faithfully, and translates the fixtures it is given unchanged or with
// harmless changes. Each row changes one line of a fixture.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Row {
  const char *name;
  const char *kind;     // the generator's first argument
  const char *fixture;  // in fftw/generator/fixtures
  const char *line;     // the line changed (its first occurrence), or "" for none
  const char *becomes;
  const char *message;  // what the generator says after "FILE:LINE: "
  bool at_line;         // the message names the changed line
};

std::vector<std::string> read_lines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A run of the generator, in a folder of its own that goes with it.
struct Outcome {
  int status = -1;
  std::string output;
  std::string dir;
  std::string path;    // the input the generator was given
  size_t changed = 0;  // 1-based number of the changed line, 0 for none
  Outcome() = default;
  Outcome(const Outcome &) = delete;
  Outcome &operator=(const Outcome &) = delete;
  ~Outcome() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// The row's input in a file of its own, and the generator run on it (with `options` after
// the file).
void run(const Row &r, Outcome &out, const std::string &options = "") {
  std::vector<std::string> lines =
      read_lines(std::string(WISEFFT_GENERATOR_FIXTURES) + "/" + r.fixture);
  EXPECT_FALSE(lines.empty()) << r.fixture;
  if (*r.line) {
    for (size_t i = 0; i < lines.size() && !out.changed; ++i)
      if (lines[i] == r.line) {
        lines[i] = r.becomes;
        out.changed = i + 1;
      }
    EXPECT_NE(out.changed, 0u) << "no line \"" << r.line << "\" in " << r.fixture;
  }
  std::string pattern = testing::TempDir() + "codelet_gen_XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  out.dir = pattern;
  out.path = out.dir + "/" + r.fixture;
  std::ofstream(out.path) << [&] {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
  }();
  std::string command =
      std::string(WISEFFT_CODELET_GEN) + " " + r.kind + " '" + out.path + "' " + options + " 2>&1";
  FILE *p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.output.append(buffer, n);
  int status = pclose(p);
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Inputs the generator must refuse, one for each check it makes.
const Row rejects[] = {
    {"AccessOfAnotherForm", "notw", "notw_2.c", "     tmp1 = c_re(input[0]);",
     "     tmp1 = input[0].re;", "unknown access form: input", true},
    {"AccessThroughAPointer", "twiddle", "twiddle_2.c", "\t  tmp3 = c_re(inout[iostride]);",
     "\t  tmp3 = c_re(*(inout + iostride));", "unknown access form: c_re", true},
    {"ConstantTheFileLacks", "notw", "notw_2.c", "\t  tmp5 = K500000000 * (tmp1 + tmp2);",
     "\t  tmp5 = K707106781 * (tmp1 + tmp2);", "unknown name K707106781", true},
    {"TemporaryNotDeclared", "notw", "notw_2.c", "     c_re(output[ostride]) = tmp1 - tmp2;",
     "     c_re(output[ostride]) = tmp1 - tmp9;", "unknown name tmp9", true},
    {"ScalarVariable", "twiddle", "twiddle_2.c", "\t  tmp7 = (tmp5 * tmp3) - (tmp6 * tmp4);",
     "\t  tmp7 = (tmp5 * tmp3) - (m * tmp4);", "unknown name m", true},
    {"IndexOfAnotherName", "notw", "notw_2.c", "     tmp2 = c_re(input[istride]);",
     "     tmp2 = c_re(input[k * istride]);", "unknown name k", true},
    {"LoadAfterStore", "twiddle", "twiddle_2.c", "\t  c_re(inout[iostride]) = tmp1 - tmp7;",
     "\t  c_re(inout[iostride]) = c_re(inout[0]) - tmp7;", "load of inout[0] after a store to it",
     true},
    {"StoreToTheInput", "notw", "notw_2.c", "     c_im(output[0]) = tmp3 + tmp4;",
     "     c_im(input[0]) = tmp3 + tmp4;", "store to input", true},
    {"StoredTwice", "notw", "notw_2.c", "     c_im(output[ostride]) = tmp3 - tmp4;",
     "     c_im(output[0]) = tmp3 - tmp4;", "location stored twice: 0", true},
    {"StoredInOnePartOnly", "notw", "notw_2.c", "     c_im(output[ostride]) = tmp3 - tmp4;",
     "     tmp4 = tmp3 - tmp4;", "a location stored in one part only: ostride", false},
    {"UnknownArray", "notw", "notw_2.c", "     tmp4 = c_im(input[istride]);",
     "     tmp4 = c_im(scratch[istride]);", "unknown reference to scratch", true},
    {"TwiddleInANoTwiddleCodelet", "notw", "notw_2.c", "     tmp3 = c_im(input[0]);",
     "     tmp3 = c_im(W[0]);", "unknown reference to W", true},
    {"NoTwiddleLoop", "twiddle", "twiddle_2.c",
     "     for (i = m; i > 0; i = i - 1, inout = inout + dist, W = W + 1) {",
     "     for (i = 0; i < m; i = i + 1, inout = inout + dist, W = W + 1) {", "no twiddle loop",
     false},
    {"NoNoTwiddleCodelet", "notw", "notw_2.c",
     "void fftw_no_twiddle_2(const fftw_complex *input, fftw_complex *output,",
     "void fftw_no_twiddle_2(const fftw_complex *in, fftw_complex *output,",
     "no no-twiddle codelet", false},
    {"UnexpectedHead", "notw", "notw_2.c", "{", "{ /* */", "unexpected function head", true},
    {"UnbalancedBraces", "twiddle", "twiddle_2.c", "\t  ASSERT_ALIGNED_DOUBLE;",
     "\t  ASSERT_ALIGNED_DOUBLE; { {", "unbalanced braces", false},
    {"NoFftwInclude", "notw", "notw_2.c", "#include \"fftw.h\"", "#include \"fftw2.h\"",
     "no #include \"fftw.h\"", false},
    {"NoCopyrightNotice", "twiddle", "twiddle_2.c", " */", " * (no end)", "no copyright notice",
     false},
    // An exception from the library: the radix does not fit an int.
    {"LibraryException", "twiddle", "twiddle_2.c",
     "void fftw_twiddle_2(fftw_complex *A, const fftw_complex *W, int iostride,",
     "void fftw_twiddle_99999999999(fftw_complex *A, const fftw_complex *W, int iostride,",
     "failed: ", true},
    {"UnknownKind", "both", "notw_2.c", "", "", "unknown kind both", false},
};

class Rejects : public testing::TestWithParam<Row> {};

TEST_P(Rejects, StopsWithFileLineAndReason) {
  const Row &r = GetParam();
  Outcome out;
  run(r, out);
  EXPECT_EQ(out.status, 1) << out.output;
  std::string where = "codelet_gen: " + out.path;
  if (r.at_line) where += ":" + std::to_string(out.changed) + ":";
  EXPECT_EQ(out.output.rfind(where, 0), 0u) << out.output << "expected to start: " << where;
  EXPECT_NE(out.output.find(r.message), std::string::npos)
      << out.output << "expected: " << r.message;
}

INSTANTIATE_TEST_SUITE_P(CodeletGen, Rejects, testing::ValuesIn(rejects),
                         [](const testing::TestParamInfo<Row> &i) { return i.param.name; });

// Inputs it must take: the fixtures as they are, and changes the checks must not mistake
// for a fault. A changed fixture translates as the fixture does, with the change carried
// through unchanged.
const Row accepts[] = {
    {"NoTwiddleFixture", "notw", "notw_2.c", "", "", "", false},
    {"TwiddleFixture", "twiddle", "twiddle_2.c", "", "", "", false},
    {"BraceAndNamesInAComment", "twiddle", "twiddle_2.c", "\t  ASSERT_ALIGNED_DOUBLE;",
     "\t  ASSERT_ALIGNED_DOUBLE; /* } tmp9 c_re(x) */", "", false},
    {"NumberInAnExpression", "notw", "notw_2.c", "\t  tmp5 = K500000000 * (tmp1 + tmp2);",
     "\t  tmp5 = 0.5e0 * (tmp1 + tmp2);", "", false},
};

// The text of a file.
std::string text_of(const std::string &path) {
  std::string text;
  for (const std::string &l : read_lines(path)) text += l + "\n";
  return text;
}

// What `line` and `becomes` differ in: the part of each between their common ends.
std::pair<std::string, std::string> change_of(const Row &r) {
  std::string from = r.line, to = r.becomes;
  size_t head = 0;
  while (head < from.size() && head < to.size() && from[head] == to[head]) ++head;
  size_t tail = 0;
  while (tail < from.size() - head && tail < to.size() - head &&
         from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
    ++tail;
  return {from.substr(head, from.size() - head - tail), to.substr(head, to.size() - head - tail)};
}

class Accepts : public testing::TestWithParam<Row> {};

TEST_P(Accepts, TranslatesIt) {
  const Row &r = GetParam();
  Outcome out;
  run(r, out);
  EXPECT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(out.output, "");
  std::string text = text_of(out.path);
  EXPECT_NE(text.find("\n#include \"codelet_vec.h\"\n"), std::string::npos) << text;
  if (!*r.line) return;
  Row plain = r;
  plain.line = "";
  Outcome unchanged;
  run(plain, unchanged);
  ASSERT_EQ(unchanged.status, 0);
  std::string expected = text_of(unchanged.path);
  auto [from, to] = change_of(r);
  ASSERT_FALSE(to.empty());
  size_t changes = 0;
  for (size_t at = 0; (at = text.find(to, at)) != std::string::npos; at += from.size(), ++changes)
    text.replace(at, to.size(), from);
  EXPECT_GT(changes, 0u);
  EXPECT_EQ(text, expected);
}

INSTANTIATE_TEST_SUITE_P(CodeletGen, Accepts, testing::ValuesIn(accepts),
                         [](const testing::TestParamInfo<Row> &i) { return i.param.name; });

// --loop-per-dist: the same steps, dist tested once before a loop for each; another
// option is refused.
TEST(CodeletGen, LoopPerDist) {
  const Row fixture = {"TwiddleFixture", "twiddle", "twiddle_2.c", "", "", "", false};
  Outcome one, each, other;
  run(fixture, one);
  run(fixture, each, "--loop-per-dist");
  run(fixture, other, "--loops");
  ASSERT_EQ(one.status, 0) << one.output;
  ASSERT_EQ(each.status, 0) << each.output;
  EXPECT_EQ(each.output, "");
  EXPECT_EQ(other.status, 2) << other.output;
  std::string a = text_of(one.path), b = text_of(each.path);
  size_t test = b.find("     if (dist == 1)\n          for (;");
  EXPECT_NE(test, std::string::npos) << b;
  EXPECT_NE(b.find("     else\n          for (;", test), std::string::npos) << b;
  // Everything before the loops is the same.
  size_t loops = a.find("/* Every butterfly through the vector code (wisefft). */");
  ASSERT_NE(loops, std::string::npos);
  EXPECT_EQ(a.substr(0, loops), b.substr(0, loops));
}

}  // namespace
