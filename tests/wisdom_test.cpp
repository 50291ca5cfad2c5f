// The wisdom file across processes: read once, rewritten only on change, never fatal,
// never damaged.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "processes.h"
#include "wisdom_support.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

class WisdomFile : public WisdomTest {};

TEST_F(WisdomFile, FirstPlanWithNoFileWritesOne) {
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, wrote}));
  EXPECT_EQ(r.value->type(), minihost::String);
  EXPECT_EQ(read_file(wisdom), text_of(r));
  EXPECT_EQ(text_of(r).rfind("(" + wisdom_token() + " ", 0), 0u) << text_of(r);
}

TEST_F(WisdomFile, LaterProcessImportsItAndLeavesItAlone) {
  use_seed();
  std::string before = read_file(wisdom);
  auto stamp = fs::last_write_time(wisdom);
  CallResult r = make_plan(16, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported}));
  EXPECT_EQ(read_file(wisdom), before);
  EXPECT_EQ(fs::last_write_time(wisdom), stamp);
  EXPECT_EQ(wisdom_entries(text_of(r)), wisdom_entries(before));
}

TEST_F(WisdomFile, PlanAnsweredFromWisdomChangesNothing) {
  use_seed();
  CallResult first = make_plan(12, 1);
  auto stamp = fs::last_write_time(wisdom);
  CallResult again = make_plan(12, 1);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_TRUE(again.messages.empty());
  EXPECT_EQ(text_of(again), text_of(first));
  EXPECT_EQ(fs::last_write_time(wisdom), stamp);
}

TEST_F(WisdomFile, NewWisdomIsAddedToTheFile) {
  use_seed();
  std::string before = read_file(wisdom);
  CallResult r = make_plan(3, -1, 5, 7);  // a stride pair nobody seeded
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
  EXPECT_EQ(read_file(wisdom), text_of(r));
  EXPECT_NE(text_of(r).find("(3 529 -1 0 5 7 "), std::string::npos) << text_of(r);
  EXPECT_GT(text_of(r).size(), before.size());
}

TEST_F(WisdomFile, IsTriedAtMostOncePerProcess) {
  CallResult first = make_plan(0, -1);
  EXPECT_EQ(message_texts(first), (Messages{cant_read, wrote}));
  use_seed();  // appears only after the first try
  CallResult second = make_plan(16, -1);
  ASSERT_TRUE(second.ok()) << second.error;
  for (const std::string &m : message_texts(second)) {
    EXPECT_NE(m, imported);
    EXPECT_NE(m, cant_read);
  }
}

TEST_F(WisdomFile, VariableIsLookedUpAtEveryOpen) {
  CallResult first = make_plan(0, -1);  // reads (fails) and writes the first name
  EXPECT_EQ(message_texts(first), (Messages{cant_read, wrote}));
  fs::path other = dir / "other.dat";
  set_env("IDL_FFTW_WISDOM", other.string());
  CallResult second = make_plan(2, 1);
  EXPECT_EQ(message_texts(second), (Messages{wrote}));
  EXPECT_EQ(read_file(other), text_of(second));
  EXPECT_EQ(read_file(wisdom), empty_wisdom());
}

#if !defined(_WIN32)  // the C runtime there cannot set a variable to an empty value
TEST_F(WisdomFile, EmptyVariableCountsAsSet) {
  fs::current_path(dir);
  set_env("IDL_FFTW_WISDOM", "");
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, couldnt_write}));
  EXPECT_TRUE(fs::is_empty(dir)) << "the default name was tried";
}

#if !defined(WISEFFT_WISDOM_IN_CACHE)  // the Linux package's: platform/cache_wisdom_file_test.cpp
TEST_F(WisdomFile, DefaultNameWhenUnset) {
  fs::current_path(dir);
  unset_env("IDL_FFTW_WISDOM");
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, wrote}));
  EXPECT_EQ(read_file(dir / "c:\\idl_fftw_wisdom.dat"), text_of(r));
}
#endif
#endif

struct BadFile {
  const char *name;
  std::string content;   // "T" stands for the library's version token
  std::string kept;      // an entry that must survive the import, or ""
  std::string not_kept;  // an entry that must not be taken over, or ""
};

class BadWisdomFile : public WisdomTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadWisdomFile, KeepsTheHostRunningAndWhatWasGood) {
  std::string content;
  for (char c : GetParam().content) content += c == 'T' ? wisdom_token() : std::string(1, c);
  write_file(wisdom, content);
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_GE(r.messages.size(), 2u);
  EXPECT_EQ(message_texts(r)[0], bad_data);
  EXPECT_EQ(message_texts(r)[1], imported);
  if (!GetParam().kept.empty()) {
    EXPECT_NE(text_of(r).find(GetParam().kept), std::string::npos) << text_of(r);
  }
  if (!GetParam().not_kept.empty()) {
    EXPECT_EQ(text_of(r).find(GetParam().not_kept), std::string::npos) << text_of(r);
  }
  // The first plan that adds wisdom puts this library's text in the file.
  EXPECT_EQ(message_texts(r).back(), wrote);
  EXPECT_EQ(read_file(wisdom), text_of(r));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadWisdomFile,
    ::testing::Values(
        BadFile{"garbage", "this is not wisdom", "", ""},
        BadFile{"other_version", "(FFTW-0.9 (5 529 -1 0 7 9 0 111 0))", "",
                "(5 529 -1 0 7 9 0 111 0)"},
        BadFile{"truncated", "(T (5 529 -1 0 7 9 0 111 0) (6 529 -1 0", "(5 529 -1 0 7 9 0 111 0)",
                ""},
        BadFile{"fatal_entry_after_good_ones",
                "(T (5 529 -1 0 7 9 0 111 0) (6 529 -1 0 7 9 0 133 1) (7 529 -1 0 7 9 0 155 0))",
                "(5 529 -1 0 7 9 0 111 0)", "(7 529 -1 0 7 9 0 155 0)"},
        BadFile{"fatal_entry_first", "(T (6 529 -1 0 7 9 0 133 1))", "",
                "(6 529 -1 0 7 9 0 133 1)"},
        BadFile{"binary", std::string("\0\x01\xff(", 4), "", ""}),
    [](const ::testing::TestParamInfo<BadFile> &i) { return std::string(i.param.name); });

TEST_F(WisdomFile, UnwritableLocationIsReportedEachTimeWisdomChanges) {
  set_env("IDL_FFTW_WISDOM", (dir / "no-such-dir" / "w.dat").string());
  CallResult first = make_plan(2, -1);
  EXPECT_EQ(message_texts(first), (Messages{cant_read, couldnt_write}));
  CallResult same = make_plan(2, -1);
  EXPECT_TRUE(same.messages.empty()) << "unchanged wisdom is not written again";
  CallResult other = make_plan(2, 1);
  EXPECT_EQ(message_texts(other), (Messages{couldnt_write}));
  EXPECT_NE(text_of(other).find("(2 529 1 0 1 1 "), std::string::npos)
      << "wisdom is returned all the same";
}

#if !defined(_WIN32)
TEST_F(WisdomFile, FullDeviceIsNotReportedAsWritten) {
  set_env("IDL_FFTW_WISDOM", "/dev/full");
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r).back(), couldnt_write);
}

TEST_F(WisdomFile, LinkStaysALinkToTheRewrittenFile) {
  fs::path target = dir / "real.dat";
  write_file(target, "(" + wisdom_token() + ")");
  fs::create_symlink(target, wisdom);
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(fs::is_symlink(wisdom));
  EXPECT_EQ(read_file(target), text_of(r));
}
#endif

#if !defined(_WIN32)
// A write cut short: no byte past the limit lands, as on a disk that fills up.
TEST(WisdomChild, DISABLED_WritesUnderAFileSizeLimit) {
  load_module();
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {64, 64};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, couldnt_write}));
}

TEST_F(WisdomFile, FailedWriteLeavesTheOldFileWhole) {
  use_seed();
  std::string before = read_file(wisdom);
  StartBarrier barrier;
  Child writer("WisdomChild.DISABLED_WritesUnderAFileSizeLimit", barrier);
  EXPECT_EQ(writer.wait(), 0) << writer.output();
  EXPECT_EQ(read_file(wisdom), before);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"wisdom.dat", "wisdom.dat.lock"}))
      << "the cut-off text is removed";
}
#endif

TEST_F(WisdomFile, RewriteReplacesTheFileAndLeavesOnlyItsLockBesideIt) {
  use_seed();
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(read_file(wisdom), text_of(r));
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"wisdom.dat", "wisdom.dat.lock"}));
  EXPECT_TRUE(fs::is_regular_file(wisdom));
}

// Two processes: a child writes the file, this process then imports it.
TEST(WisdomChild, DISABLED_Plans) {  // uses the wisdom file its parent names
  load_module();
  CallResult r = make_plan(4, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, wrote}));
}

TEST_F(WisdomFile, RoundTripAcrossTwoProcesses) {
  ASSERT_EQ(run_child_case("WisdomChild.DISABLED_Plans"), 0);
  std::string written = read_file(wisdom);
  ASSERT_NE(written.find("(4 529 1 0 1 1 "), std::string::npos) << written;
  CallResult r = make_plan(4, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported}));
  EXPECT_EQ(read_file(wisdom), written);
}
