// Every figure a page repeats from docs/performance.md says which cell of its tables it
// repeats, with a marker right after it: <!--perf HEADING|ROW|COLUMN-->, where HEADING is
// how the heading above the table starts, ROW how the row's first cell starts and COLUMN
// how the column's heading starts. The figure before the marker (a number or a range, with
// its unit) must be one of the cell's numbers, rounded to the digits the page gives, so a
// change to the table that a page does not follow fails here and names both.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = WISEFFT_SOURCE_DIR;

std::vector<std::string> lines_of(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(const std::string &s) {
  size_t a = s.find_first_not_of(" \t*");
  size_t b = s.find_last_not_of(" \t*");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

bool starts_with(const std::string &s, const std::string &prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A number as written, with its unit's factor to seconds (0 for none or another unit).
struct Figure {
  std::string written;  // as the page gives it
  std::string digits;   // without thousands' commas
  double value;
  double to_seconds;
};

double seconds_per(const std::string &unit) {
  if (unit == "ns") return 1e-9;
  if (unit == "µs" || unit == "us") return 1e-6;
  if (unit == "ms") return 1e-3;
  if (unit == "s") return 1;
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The unit of time that starts at text[at], after blanks, and ends a word there, with its
// end in *end; "" for none.
std::string unit_at(const std::string &text, size_t at, size_t *end) {
  while (at < text.size() && text[at] == ' ') ++at;
  for (const char *unit : {"ns", "µs", "us", "ms", "s"}) {
    size_t after = at + std::strlen(unit);
    if (text.compare(at, std::strlen(unit), unit) != 0) continue;
    if (after < text.size() && std::isalnum(static_cast<unsigned char>(text[after]))) continue;
    *end = after;
    return unit;
  }
  return "";
}

Figure figure(const std::string &written, const std::string &unit) {
  std::string digits;
  for (char c : written)
    if (c != ',') digits += c;
  return {written + (unit.empty() ? "" : " " + unit), digits, std::stod(digits), seconds_per(unit)};
}

// The unit of the last digit a page gives: trailing zeros of a whole number do not count.
double last_digit(const std::string &digits) {
  size_t point = digits.find('.');
  if (point != std::string::npos) return std::pow(10.0, -double(digits.size() - point - 1));
  size_t zeros = digits.size() - 1 - digits.find_last_not_of('0');
  return digits == "0" ? 1 : std::pow(10.0, double(zeros));
}

// Whether the page's figure is the cell's, rounded to the page's digits (in the page's
// unit where both give a time).
bool repeats(const Figure &page, const Figure &cell) {
  double value = cell.value;
  if (page.to_seconds && cell.to_seconds) value = cell.value * cell.to_seconds / page.to_seconds;
  return std::fabs(value - page.value) <= last_digit(page.digits) / 2 * (1 + 1e-9);
}

// The number that starts at text[at] (a digit), in [at, *end): digits and thousands'
// commas, then a point and digits.
std::string number_at(const std::string &text, size_t at, size_t *end) {
  size_t i = at;
  while (i < text.size() &&
         (is_digit(text[i]) || (text[i] == ',' && i + 1 < text.size() && is_digit(text[i + 1]))))
    ++i;
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1]))
    for (++i; i < text.size() && is_digit(text[i]);) ++i;
  *end = i;
  return text.substr(at, i - at);
}

std::vector<Figure> numbers_in(const std::string &cell) {
  std::vector<Figure> found;
  for (size_t i = 0; i < cell.size();) {
    if (!is_digit(cell[i])) {
      ++i;
      continue;
    }
    size_t end;
    std::string number = number_at(cell, i, &end);
    size_t after_unit = end;
    std::string unit = unit_at(cell, end, &after_unit);
    found.push_back(figure(number, unit));
    i = after_unit;
  }
  return found;
}

// The page's figure, at the end of the text before its marker (blanks and bold marks
// aside): a number or a range of two (a dash between), then perhaps a unit of time.
std::optional<std::vector<Figure>> figure_before(const std::string &text) {
  std::vector<Figure> ends;
  size_t stop = text.find_last_not_of(" *");
  if (stop == std::string::npos) return std::nullopt;
  std::string unit;
  size_t last = stop + 1;  // the end of the last number
  for (const char *u : {"ns", "µs", "us", "ms", "s"}) {
    size_t n = std::strlen(u);
    if (last < n + 1 || text.compare(last - n, n, u) != 0) continue;
    char before = text[last - n - 1];
    if (before != ' ' && !is_digit(before)) continue;
    unit = u;
    last -= n;
    break;
  }
  while (last > 0 && text[last - 1] == ' ') --last;
  for (int part = 0; part < 2; ++part) {
    size_t first = last;
    while (first > 0 &&
           (is_digit(text[first - 1]) || text[first - 1] == ',' || text[first - 1] == '.'))
      --first;
    while (first < last && !is_digit(text[first])) ++first;
    if (first == last) break;
    size_t end;
    std::string number = number_at(text, first, &end);
    if (end != last) return std::nullopt;
    ends.insert(ends.begin(), figure(number, unit));
    // A range: "a–b" or "a-b", blanks allowed around the dash.
    size_t dash = first;
    while (dash > 0 && text[dash - 1] == ' ') --dash;
    if (dash >= 3 && text.compare(dash - 3, 3, "–") == 0)
      dash -= 3;
    else if (dash >= 1 && text[dash - 1] == '-')
      dash -= 1;
    else
      break;
    while (dash > 0 && text[dash - 1] == ' ') --dash;
    if (dash == 0 || !is_digit(text[dash - 1])) break;
    last = dash;
  }
  if (ends.empty()) return std::nullopt;
  return ends;
}

// The cell a marker names in docs/performance.md, or why there is none.
struct Cell {
  std::string text, error;
};

Cell cell_of(const std::vector<std::string> &table_page, const std::string &heading,
             const std::string &row, const std::string &column) {
  std::vector<std::string> found;
  bool in_section = false;
  std::vector<std::string> header;
  for (size_t i = 0; i < table_page.size(); ++i) {
    const std::string &line = table_page[i];
    if (starts_with(line, "#")) {
      in_section = starts_with(trimmed(line.substr(line.find_first_not_of('#'))), heading);
      header.clear();
      continue;
    }
    if (!starts_with(line, "|")) {
      header.clear();
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream s(line.substr(1));
    for (std::string c; std::getline(s, c, '|');) cells.push_back(trimmed(c));
    if (header.empty()) {
      header = cells;
      continue;
    }
    if (!in_section || cells.empty() || !starts_with(cells[0], row)) continue;
    if (cells[0].size() > row.size() && cells[0][row.size()] != ' ') continue;
    for (size_t c = 0; c < header.size() && c < cells.size(); ++c)
      if (starts_with(header[c], column)) {
        found.push_back(cells[c]);
        break;
      }
  }
  if (found.size() == 1) return {found[0], ""};
  return {"", found.empty() ? "no such cell" : "more than one such cell"};
}

// A marked figure that does not follow the table: "PAGE:LINE: why".
std::vector<std::string> mismatches(const fs::path &page, const std::vector<std::string> &lines,
                                    const std::vector<std::string> &table_page) {
  std::vector<std::string> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    std::string where = page.filename().string() + ":" + std::to_string(i + 1) + ": ";
    size_t from = 0;
    for (size_t at; (at = line.find("<!--perf", from)) != std::string::npos; from = at + 1) {
      if (at > 0 && line[at - 1] == '`') continue;  // the syntax shown as code, no marker
      size_t close = line.find("-->", at);
      std::vector<std::string> parts;
      if (close != std::string::npos && line[at + 8] == ' ') {
        std::stringstream inside(line.substr(at + 9, close - at - 9));
        for (std::string part; std::getline(inside, part, '|');) parts.push_back(part);
      }
      if (parts.size() != 3) {
        found.push_back(where + "a marker not of the form <!--perf HEADING|ROW|COLUMN-->");
        continue;
      }
      std::string name = parts[0] + "|" + parts[1] + "|" + parts[2];
      // The text since the previous marker, so each marker takes the figure just before it.
      size_t previous = line.rfind("-->", at);
      std::string before = line.substr(previous == std::string::npos ? 0 : previous + 3,
                                       at - (previous == std::string::npos ? 0 : previous + 3));
      auto page_figure = figure_before(before);
      if (!page_figure) {
        found.push_back(where + "no figure before the marker " + name);
        continue;
      }
      Cell cell = cell_of(table_page, parts[0], parts[1], parts[2]);
      if (!cell.error.empty()) {
        found.push_back(where + name + ": performance.md has " + cell.error);
        continue;
      }
      std::vector<Figure> numbers = numbers_in(cell.text);
      for (const Figure &end : *page_figure) {
        bool any = false;
        for (const Figure &n : numbers) any = any || repeats(end, n);
        if (!any) {
          found.push_back(where + "the page gives " + end.written +
                          " where performance.md's cell " + name + " says " + cell.text);
          break;
        }
      }
    }
  }
  return found;
}

std::vector<fs::path> pages() {
  std::vector<fs::path> found{source_dir / "README.md"};
  for (const char *folder : {"docs", "packaging"})
    for (const auto &entry : fs::directory_iterator(source_dir / folder))
      if (entry.path().extension() == ".md" && entry.path().filename() != "performance.md")
        found.push_back(entry.path());
  return found;
}

TEST(DocsFigures, RoundingAndUnits) {
  struct Case {
    const char *page, *cell;
    bool repeats;
  } cases[] = {
      {"6.7 ms", "6.71 ms", true},   {"7 ms", "6.71 ms", true},    {"6.8 ms", "6.71 ms", false},
      {"0.6 s", "596 ms", true},     {"600 ms", "596 ms", true},   {"0.65 s", "596 ms", false},
      {"0.19 ms", "0.193 ms", true}, {"190 µs", "0.193 ms", true}, {"0.16 ms", "0.193 ms", false},
      {"1,720", "1,720", true},      {"0.36", "0.362", true},      {"0.37", "0.362", false},
  };
  // A range gives both ends, each against the cell; text that ends in no figure gives none.
  auto range = figure_before("takes **0.27–0.33**");
  ASSERT_TRUE(range);
  ASSERT_EQ(range->size(), 2u);
  EXPECT_EQ((*range)[0].digits, "0.27");
  EXPECT_EQ((*range)[1].digits, "0.33");
  EXPECT_FALSE(figure_before("4096 points"));
  EXPECT_FALSE(figure_before("fast"));
  for (const Case &c : cases) {
    auto page = figure_before(c.page);
    ASSERT_TRUE(page) << c.page;
    std::vector<Figure> cell = numbers_in(c.cell);
    ASSERT_EQ(cell.size(), 1u) << c.cell;
    EXPECT_EQ(repeats((*page)[0], cell[0]), c.repeats) << c.page << " against " << c.cell;
  }
}

TEST(DocsFigures, AChangedFigureOrCellIsNamed) {
  std::vector<std::string> table{"## Planning: first plan",
                                 "",
                                 "| n | first plan (cold) | from file |",
                                 "|---|---|---|",
                                 "| 4096 | 6.71 ms | 0.193 ms |",
                                 "| 40960 | 1 ms | 2 ms |"};
  struct Case {
    const char *line;
    size_t failures;
  } cases[] = {
      {"takes 6.7 ms<!--perf Planning|4096|first plan--> at first", 0},
      {"takes 6.9 ms<!--perf Planning|4096|first plan--> at first", 1},
      {"6.7 ms<!--perf Planning|4096|first--> and 0.19 ms<!--perf Planning|4096|from-->", 0},
      {"6.7 ms<!--perf Planning|4096|first--> and 0.2 ms<!--perf Planning|4096|first-->", 1},
      {"6.7 ms<!--perf Planning|4097|first plan-->", 1},
      {"6.7 ms<!--perf Transforms|4096|first plan-->", 1},
      {"fast<!--perf Planning|4096|first plan-->", 1},
      {"6.7 ms<!--perf Planning 4096-->", 1},
      {"marked `<!--perf HEADING|ROW|COLUMN-->` after it", 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mismatches("page.md", {c.line}, table).size(), c.failures) << c.line;
}

TEST(DocsFigures, EveryMarkedFigureFollowsPerformanceMd) {
  std::vector<std::string> table_page = lines_of(source_dir / "docs" / "performance.md");
  ASSERT_FALSE(table_page.empty());
  size_t markers = 0;
  for (const fs::path &page : pages()) {
    std::vector<std::string> lines = lines_of(page);
    for (const std::string &line : lines)
      for (size_t at = 0; (at = line.find("<!--perf", at)) != std::string::npos; ++at)
        markers += at == 0 || line[at - 1] != '`';
    for (const std::string &failure : mismatches(page, lines, table_page)) ADD_FAILURE() << failure;
  }
  EXPECT_GT(markers, 0u) << "no page marks a figure it repeats";
}

}  // namespace
