// Sequences of plans in one session: the file is rewritten exactly when the returned text
// differs from the one before, it then holds that text, and otherwise it is not touched;
// each text keeps the entries of the one before in their order, after the new ones (the
// library's order, newest first), whatever the file held.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>
#include <fstream>

#include "wisdom_support.h"

namespace {

// A plan, or (n == 0) damage done to the file by someone else: an entry cut in the middle
// and a stray word after it, which the next rewrite must not keep; or (n == -1) an entry
// another session adds at the file's end, which every rewrite from then on must keep.
struct PlanStep {
  int n, dir, istride, ostride;
};
constexpr PlanStep damage_the_file = {0, 0, 0, 0};
constexpr PlanStep another_session_adds = {-1, 0, 0, 0};
const std::string others_entry = "(2 529 -1 0 7 7 0 45 0)";

struct PlanSequence {
  const char *name;
  bool seeded;  // the session starts from the suite's measured file, else from none
  std::vector<PlanStep> steps;
};

// An entry's key, what the library looks entries up by: its first six numbers.
std::vector<std::vector<int>> keys_of(const std::string &text) {
  std::vector<std::vector<int>> keys;
  for (size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1)) {
    std::vector<int> v = entry_numbers(text.substr(at, text.find(')', at) + 1 - at));
    keys.emplace_back(v.begin(), v.begin() + std::min<size_t>(6, v.size()));
  }
  return keys;
}

bool has(const std::vector<std::vector<int>> &keys, const std::vector<int> &key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void add_others_entry(const fs::path &file) {
  std::string text = read_file(file);
  ASSERT_EQ(text.back(), ')') << text;
  write_file(file, text.substr(0, text.size() - 1) + " " + others_entry + ")");
}

void damage(const fs::path &file) {
  std::string text = read_file(file);
  size_t cut = text.find(" (", text.find(" (") + 1);
  ASSERT_NE(cut, std::string::npos) << text;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      << text.substr(0, cut) << " (32 529 -1 0 1 x" << text.substr(cut) << " stray";
}

class PlanSequences : public WisdomTest, public ::testing::WithParamInterface<PlanSequence> {};

TEST_P(PlanSequences, RewriteTheFileExactlyWhenTheTextChanges) {
  const PlanSequence &s = GetParam();
  if (s.seeded) use_seed();
  std::string before;  // the text the last call returned
  bool first = true, others_written = false;
  for (size_t i = 0; i < s.steps.size(); ++i) {
    const PlanStep &p = s.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ", n = " + std::to_string(p.n));
    if (p.n == 0) {
      ASSERT_NO_FATAL_FAILURE(damage(wisdom));
      continue;
    }
    if (p.n == -1) {
      ASSERT_NO_FATAL_FAILURE(add_others_entry(wisdom));
      others_written = true;
      continue;
    }
    bool existed = fs::exists(wisdom);
    std::string file_before = existed ? read_file(wisdom) : "";
    auto stamp = existed ? fs::last_write_time(wisdom) : fs::file_time_type();
    CallResult r = make_plan(p.n, p.dir, p.istride, p.ostride);
    ASSERT_TRUE(r.ok()) << r.error;
    std::string text = text_of(r);
    Messages m = message_texts(r);
    bool wrote_it = std::count(m.begin(), m.end(), wrote) == 1;
    EXPECT_EQ(std::count(m.begin(), m.end(), couldnt_write), 0);
    if (first && !s.seeded) {
      EXPECT_TRUE(wrote_it) << "a session without a file writes its first wisdom";
    } else if (!first) {
      EXPECT_EQ(wrote_it, text != before) << "written: " << wrote_it;
    }
    if (wrote_it) {
      EXPECT_EQ(read_file(wisdom), text);
      if (others_written) {
        EXPECT_NE(text.find(others_entry), std::string::npos) << text;
      }
    } else {
      ASSERT_TRUE(existed);
      EXPECT_EQ(read_file(wisdom), file_before);
      EXPECT_EQ(fs::last_write_time(wisdom), stamp);
    }
    if (!first) {
      // The entries of the text before, in their order, after every new one.
      auto keys = keys_of(text), old_keys = keys_of(before);
      size_t fresh = 0;
      while (fresh < keys.size() && !has(old_keys, keys[fresh])) ++fresh;
      EXPECT_EQ(std::vector<std::vector<int>>(keys.begin() + long(fresh), keys.end()), old_keys)
          << text << "\nafter\n"
          << before;
    }
    before = text;
    first = false;
  }
}

// Lengths from codelets alone, from generic steps (17 below 100) and from Rader steps
// (101), both directions, several strides, and a file damaged between plans.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlanSequences,
    ::testing::Values(
        PlanSequence{"repeated_lengths",
                     false,
                     {{16, -1, 1, 1},
                      {16, -1, 1, 1},
                      {32, -1, 1, 1},
                      {16, -1, 1, 1},
                      {32, -1, 1, 1},
                      {12, -1, 1, 1}}},
        PlanSequence{"both_directions",
                     false,
                     {{64, -1, 1, 1}, {64, 1, 1, 1}, {64, -1, 1, 1}, {64, 1, 1, 1}, {6, 1, 1, 1}}},
        PlanSequence{"strides",
                     true,
                     {{16, -1, 1, 1},
                      {16, -1, 2, 2},
                      {16, -1, 1, 3},
                      {16, -1, 2, 2},
                      {16, 1, 3, 1},
                      {16, -1, 1, 1}}},
        PlanSequence{"generic_and_rader_steps",
                     false,
                     {{34, -1, 1, 1},
                      {34, -1, 1, 1},
                      {202, -1, 1, 1},
                      {17, 1, 1, 1},
                      {34, 1, 1, 1},
                      {202, -1, 1, 1}}},
        PlanSequence{"a_damaged_file_in_the_middle",
                     true,
                     {{16, -1, 1, 1},
                      {36, -1, 1, 1},
                      damage_the_file,
                      {36, -1, 1, 1},
                      {16, -1, 1, 1},
                      {40, 1, 1, 1},
                      {36, -1, 1, 1},
                      damage_the_file,
                      {44, -1, 2, 2}}},
        // The file as the session first read it, then as another session left it.
        PlanSequence{"another_session_between_plans",
                     true,
                     {{16, -1, 1, 1},
                      {48, -1, 1, 1},
                      another_session_adds,
                      {48, -1, 1, 1},
                      {40, 1, 1, 1},
                      {24, -1, 1, 1}}},
        PlanSequence{"another_session_before_the_first_write",
                     true,
                     {{16, -1, 1, 1}, another_session_adds, {48, -1, 1, 1}, {40, 1, 1, 1}}}),
    [](const ::testing::TestParamInfo<PlanSequence> &info) { return info.param.name; });

}  // namespace
