// Every text the module can pass to the host is in the message tables its users read: the
// repository's README and the one every package carries. The texts are collected from the
// module's own sources, so a new message that no table lists fails here.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The string literals of a C or C++ source, outside comments and preprocessor lines, with
// adjacent literals joined as the compiler joins them and escapes left as written.
std::vector<std::string> literals_of(const std::string &src) {
  std::vector<std::string> found;
  bool joinable = false;  // only blanks since the last literal
  bool line_start = true;
  for (size_t i = 0; i < src.size(); ++i) {
    char c = src[i];
    if (c == '\n') {
      line_start = true;
      continue;
    }
    if (line_start && c == '#') {  // a preprocessor line: #include "x.h" is no text
      while (i < src.size() && src[i] != '\n') ++i;
      --i;
      continue;
    }
    if (c != ' ' && c != '\t') line_start = false;
    if (src.compare(i, 2, "//") == 0) {
      while (i < src.size() && src[i] != '\n') ++i;
      --i;
    } else if (src.compare(i, 2, "/*") == 0) {
      size_t end = src.find("*/", i + 2);
      i = end == std::string::npos ? src.size() : end + 1;
    } else if (c == '\'') {
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      joinable = false;
    } else if (c == '"') {
      std::string text;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] == '\\') text += src[i++];
        text += src[i];
      }
      if (joinable && !found.empty())
        found.back() += text;
      else
        found.push_back(text);
      joinable = true;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      joinable = false;
    }
  }
  return found;
}

// The texts the module gives the host: in the sources of its host side (the load entry,
// the routines, the wisdom store) every literal with a space in it is a text for a
// person; the others are names (of files, variables, routines) and modes.
std::set<std::string> module_texts() {
  std::set<std::string> texts;
  for (const char *folder : {"module", "routines", "wisdom"}) {
    for (const auto &entry : fs::directory_iterator(fs::path(WISEFFT_SOURCE_DIR) / folder)) {
      std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".c") continue;
      for (const std::string &l : literals_of(slurp(entry.path())))
        if (l.find(' ') != std::string::npos) texts.insert(l);
    }
  }
  return texts;
}

// The code spans in the first cell of each row of a page's tables.
std::vector<std::string> table_texts(const fs::path &page) {
  std::vector<std::string> spans;
  std::istringstream lines(slurp(page));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    std::string cell = line.substr(1, line.find('|', 1) - 1);
    for (size_t at = 0; (at = cell.find('`', at)) != std::string::npos;) {
      size_t end = cell.find('`', at + 1);
      if (end == std::string::npos) break;
      spans.push_back(cell.substr(at + 1, end - at - 1));
      at = end + 1;
    }
  }
  return spans;
}

// Whether a table's text is the literal from `i` on, from `j` on. What a conversion of the
// literal prints is any text (a number, FFTW's message), which a table writes as a word in
// capitals or in angle brackets.
bool matches(const std::string &literal, size_t i, const std::string &listed, size_t j) {
  if (i == literal.size()) return j == listed.size();
  if (literal[i] == '%' && i + 1 < literal.size() && literal[i + 1] != '%') {
    if (j < listed.size() && listed[j] == '<') {
      size_t end = listed.find('>', j);
      return end != std::string::npos && matches(literal, i + 2, listed, end + 1);
    }
    for (size_t k = j + 1; k <= listed.size() && listed[k - 1] != ' '; ++k)
      if (matches(literal, i + 2, listed, k)) return true;
    return false;
  }
  size_t width = literal.compare(i, 2, "%%") == 0 ? 2 : 1;
  return j < listed.size() && listed[j] == literal[i] && matches(literal, i + width, listed, j + 1);
}

TEST(MessagesDocumented, TheSourcesYieldTheKnownTexts) {
  std::set<std::string> texts = module_texts();
  // The collection itself works: a few texts every build has.
  for (const char *known : {"Wrote wisdom to file", "Input array must be 1-D", "FFTW: %s",
                            "Not enough memory to plan %d points"})
    EXPECT_EQ(texts.count(known), 1u) << known;
}

TEST(MessagesDocumented, EveryTextIsInEachReadersTable) {
  std::set<std::string> texts = module_texts();
  ASSERT_FALSE(texts.empty());
  for (const char *page : {"README.md", "packaging/using.md"}) {
    std::vector<std::string> listed = table_texts(fs::path(WISEFFT_SOURCE_DIR) / page);
    for (const std::string &text : texts) {
      bool found = false;
      for (const std::string &l : listed) found = found || matches(text, 0, l, 0);
      EXPECT_TRUE(found) << page << " lists no message `" << text << "`";
    }
  }
}

}  // namespace
