// The wisdom file across processes: read once, rewritten only on change, never fatal,
// never damaged.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "damaged_wisdom.h"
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

// Nothing but a file is read: a folder or a device at the name is a name that cannot be
// read, not damaged wisdom. What the rewrite then does is the name's own: a device takes
// the text, a folder refuses it.
struct NotAFile {
  const char *name;
  bool folder;         // a folder at the name; otherwise the system's empty device
  const char *ending;  // the rewrite's message
};

class NameOfNoFile : public WisdomTest, public ::testing::WithParamInterface<NotAFile> {};

TEST_P(NameOfNoFile, CannotBeReadAsWisdom) {
  const NotAFile &c = GetParam();
#if defined(_WIN32)
  const char *device = "NUL";
#else
  const char *device = "/dev/null";
#endif
  if (c.folder) {
    fs::create_directory(wisdom);
    write_file(wisdom / "inside.dat", read_file(WISEFFT_SEED_WISDOM));
  } else {
    set_env("IDL_FFTW_WISDOM", device);
  }
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, c.ending}));
  if (c.folder) {
    EXPECT_EQ(names_in(wisdom), (std::set<std::string>{"inside.dat"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NameOfNoFile,
                         ::testing::Values(NotAFile{"folder", true, couldnt_write},
                                           NotAFile{"device", false, wrote}),
                         [](const ::testing::TestParamInfo<NotAFile> &i) {
                           return std::string(i.param.name);
                         });

// The entries of a wisdom text but those a plan of length 2 adds, sorted.
static std::vector<std::string> entries_besides_length_2(const std::string &text) {
  std::vector<std::string> entries;
  for (const std::string &e : wisdom_entries(text))
    if (e.rfind("(2 ", 0) != 0) entries.push_back(e);
  return entries;
}

// A damaged file costs only its damaged entries: the read keeps the others (reporting the
// damage), and the first plan that adds wisdom writes them back with the new entries.
class DamagedWisdomFile : public WisdomTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedWisdomFile, KeepsEveryUndamagedEntryThroughTheNextWrite) {
  const DamagedFile &c = GetParam();
  write_file(wisdom, expand_wisdom(c.content, wisdom_token()));
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  Messages want = c.reported ? Messages{bad_data, imported, wrote} : Messages{imported, wrote};
  EXPECT_EQ(message_texts(r), want);
  std::string file = read_file(wisdom);
  EXPECT_EQ(file, text_of(r));
  EXPECT_EQ(file.rfind(empty_wisdom().substr(0, empty_wisdom().size() - 1), 0), 0u) << file;
  std::vector<std::string> kept = c.kept;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(entries_besides_length_2(file), kept) << file;
  EXPECT_NE(file.find(entry_of(2, 1, 1)), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedWisdomFile, ::testing::ValuesIn(damaged_files()),
                         [](const auto &i) { return std::string(i.param.name); });

// Months of planning in one file, two entries damaged, or the whole file saved by an
// editor with a byte-order mark: a session that writes keeps every other entry.
TEST_F(WisdomFile, ThousandsOfEntriesSurviveTwoDamagedOnes) {
  const int count = 5000;
  std::vector<std::string> entries;
  for (int k = 0; k < count; ++k)
    entries.push_back("(" + std::to_string(100 + k) + " 529 -1 0 1 1 0 111 0)");
  for (bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "two damaged entries" : "a byte-order mark");
    std::string text = damaged ? "(" : byte_order_mark + "(";
    text += wisdom_token();
    for (int k = 0; k < count; ++k) {
      std::string e = entries[size_t(k)];
      if (damaged && k == 9) e[2] = 'x';
      if (damaged && k == 4000) e.insert(1, "99999999999");
      text += " " + e;
    }
    write_file(wisdom, text + ")");
    ASSERT_EQ(run_child_case("WisdomChild.DISABLED_PlansANewKey"), 0);
    std::vector<std::string> want = entries;
    if (damaged) want.erase(want.begin() + 4000), want.erase(want.begin() + 9);
    std::vector<std::string> kept = entries_besides_length_2(read_file(wisdom));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept.size(), want.size());
    EXPECT_TRUE(kept == want);
  }
}

// Uses the wisdom file its parent names: damaged, or whole behind a byte-order mark.
TEST(WisdomChild, DISABLED_PlansANewKey) {
  bool marked = read_file(std::getenv("IDL_FFTW_WISDOM")).rfind(byte_order_mark, 0) == 0;
  load_module();
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r),
            marked ? (Messages{imported, wrote}) : (Messages{bad_data, imported, wrote}));
}

// The merge before a rewrite reads the file the same way, and says nothing of damage: the
// entries another session wrote survive one damaged entry among them.
TEST_F(WisdomFile, MergeKeepsEntriesAroundDamageSilently) {
  CallResult first = make_plan(2, -1);
  EXPECT_EQ(message_texts(first), (Messages{cant_read, wrote}));
  write_file(wisdom,
             "(" + wisdom_token() + " " + entry_a + " (6 529 -1 x 7 9 0 133 0) " + entry_b + ")");
  CallResult second = make_plan(2, 1);
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(message_texts(second), (Messages{wrote}));
  std::string file = read_file(wisdom);
  EXPECT_EQ(file, text_of(second));
  for (const std::string &e : {entry_a, entry_b, entry_of(2, 1, 1, -1), entry_of(2, 1, 1, 1)})
    EXPECT_NE(file.find(e), std::string::npos) << e << " in " << file;
}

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

// The module's FFTW builds share the file: what one wrote, another imports whole and plans
// from without measuring, so it writes nothing. WISEFFT_CPU: "" is the build the processor
// gets (the v4 or v3 one where it can), "v3" at most the v3 one, "baseline" the baseline.
struct BuildPair {
  const char *name, *writer, *reader;
};
class WisdomAcrossBuilds : public WisdomFile, public ::testing::WithParamInterface<BuildPair> {};

TEST_P(WisdomAcrossBuilds, IsImportedWholeByTheOther) {
  set_env("WISEFFT_CPU", GetParam().writer);
  ASSERT_EQ(run_child_case("WisdomChild.DISABLED_Plans"), 0);
  std::string written = read_file(wisdom);
  set_env("WISEFFT_CPU", GetParam().reader);
  CallResult r = make_plan(4, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported}));
  EXPECT_EQ(read_file(wisdom), written);
}

INSTANTIATE_TEST_SUITE_P(Builds, WisdomAcrossBuilds,
                         ::testing::Values(BuildPair{"baseline_writes", "baseline", ""},
                                           BuildPair{"processors_build_writes", "", "baseline"},
                                           BuildPair{"v3_writes", "v3", ""},
                                           BuildPair{"processors_build_writes_for_v3", "", "v3"}),
                         [](const ::testing::TestParamInfo<BuildPair> &i) {
                           return std::string(i.param.name);
                         });
