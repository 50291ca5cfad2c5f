// Several sessions on one wisdom file: started together, killed at any moment, none of
// them loses what another measured, and none of them waits long on another.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "file_os.h"
#include "processes.h"
#include "required.h"
#include "wisdom.h"
#include "wisdom_support.h"

// Each session plans a length the seed knows, with an input stride of its own: wisdom
// nobody else has, for a few measurements only.
static const int shared_n = 8;
static const int first_stride = 20;
static const char *const stride_variable = "WISEFFT_TEST_STRIDE";

static int child_stride() {
  const char *s = std::getenv(stride_variable);
  return s ? std::atoi(s) : 0;
}

// A session: loads the module, says so, and plans once the barrier opens.
TEST(SharingChild, DISABLED_PlansItsOwnStrideOnStart) {
  load_module();
  int stride = child_stride();
  ASSERT_GT(stride, 0);
  tell_parent("ready");
  wait_for_start();
  CallResult r = make_plan(shared_n, -1, stride, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
  EXPECT_NE(text_of(r).find(entry_of(shared_n, stride, 1)), std::string::npos) << text_of(r);
}

// A session that writes many times: once the barrier opens, plans cheap lengths of 1
// with strides of its own, one new entry and one rewrite each.
static const int rewrites_per_session = 4;
static int stride_of_rewrite(int session_stride, int j) { return session_stride * 100 + j; }

TEST(SharingChild, DISABLED_RewritesOftenOnStart) {
  load_module();
  int stride = child_stride();
  ASSERT_GT(stride, 0);
  tell_parent("ready");
  wait_for_start();
  for (int j = 0; j < rewrites_per_session; ++j) {
    CallResult r = make_plan(1, -1, stride_of_rewrite(stride, j), 1);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(message_texts(r).back(), wrote);
  }
}

// Takes the writer lock the way a session does, then holds it until its input ends.
TEST(SharingChild, DISABLED_HoldsTheLock) {
  wisdom_rewrite w;
  ASSERT_TRUE(begin_wisdom_rewrite(&w));
  ASSERT_TRUE(w.locked);
  ASSERT_TRUE(w.marked);  // a killed holder's is taken over at once: its process is gone
  tell_parent("locked");
  wait_for_start();
  end_wisdom_rewrite(&w);
}

// The start of a text, cut in the middle of an entry.
static std::string half_written_text() { return "(" + wisdom_token() + " (8 529 -1 0 20 1 "; }

// A session stopped half-way through writing its new text.
TEST(SharingChild, DISABLED_StopsWhileWriting) {
  wisdom_rewrite w;
  ASSERT_TRUE(begin_wisdom_rewrite(&w));
  ASSERT_TRUE(w.locked);
  ASSERT_TRUE(open_wisdom_temp(&w));
  std::fputs(half_written_text().c_str(), w.temp_stream);
  std::fflush(w.temp_stream);
  tell_parent("writing");
  wait_for_start();
  end_wisdom_rewrite(&w);
}

// A session stopped half-way through writing the file in place, as where the folder
// refuses new files.
TEST(SharingChild, DISABLED_StopsWhileWritingInPlace) {
  wisdom_rewrite w;
  ASSERT_TRUE(begin_wisdom_rewrite(&w));
  ASSERT_TRUE(w.held);
  FILE *f = open_wisdom_in_place(&w);
  ASSERT_NE(f, nullptr);
  std::fputs(half_written_text().c_str(), f);
  std::fflush(f);
  tell_parent("writing");
  wait_for_start();
  std::fclose(f);
  end_wisdom_rewrite(&w);
}

class SharedWisdomFile : public WisdomTest {
 protected:
  using Children = std::vector<std::unique_ptr<Child>>;

  // Sessions with strides first_stride, first_stride + 1, ..., all loaded and waiting;
  // session k runs as users[k % users.size()] where given.
  Children start_sessions(int count, StartBarrier &barrier, const std::vector<long> &users = {},
                          const char *session = "SharingChild.DISABLED_PlansItsOwnStrideOnStart") {
    Children children;
    for (int k = 0; k < count; ++k) {
      set_env(stride_variable, std::to_string(first_stride + k));
      long user = users.empty() ? -1 : users[size_t(k) % users.size()];
      children.push_back(std::make_unique<Child>(session, barrier, user));
    }
    for (auto &c : children) EXPECT_TRUE(c->wait_for_line("ready")) << c->output();
    return children;
  }

  // Every name in the folder: the wisdom file and its lock file at most.
  void expect_only_the_file_and_its_lock() {
    std::set<std::string> names = names_in(dir);
    names.erase("wisdom.dat.lock");
    EXPECT_EQ(names, (std::set<std::string>{"wisdom.dat"}));
  }
};

TEST_F(SharedWisdomFile, SessionsStartedTogetherKeepEveryonesWisdom) {
  const int sessions = 10;
  use_seed();
  StartBarrier barrier;
  Children children = start_sessions(sessions, barrier);
  barrier.release();
  for (auto &c : children) EXPECT_EQ(c->wait(), 0) << c->output();

  std::string file = read_file(wisdom);
  for (int k = 0; k < sessions; ++k)
    EXPECT_NE(file.find(entry_of(shared_n, first_stride + k, 1)), std::string::npos)
        << "stride " << first_stride + k << " lost: " << file;
  // A later session finds all of it: nothing to measure, nothing to write.
  auto stamp = fs::last_write_time(wisdom);
  for (int k = 0; k < sessions; ++k) {
    CallResult r = make_plan(shared_n, -1, first_stride + k, 1);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(message_texts(r), k == 0 ? Messages{imported} : Messages{}) << "stride " << k;
  }
  EXPECT_EQ(read_file(wisdom), file);
  EXPECT_EQ(fs::last_write_time(wisdom), stamp);
  expect_only_the_file_and_its_lock();
}

TEST_F(SharedWisdomFile, KilledLockHolderBlocksNobody) {
  use_seed();
  StartBarrier first_input;
  Child holder("SharingChild.DISABLED_HoldsTheLock", first_input);
  ASSERT_TRUE(holder.wait_for_line("locked")) << holder.output();
  holder.kill();
  holder.wait();
  // The system released it with the process: the next one gets it, without the wait a
  // stuck holder costs.
  StartBarrier second_input;
  Child next("SharingChild.DISABLED_HoldsTheLock", second_input);
  ASSERT_TRUE(next.wait_for_line("locked")) << next.output();
  second_input.release();
  EXPECT_EQ(next.wait(), 0) << next.output();

  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
  EXPECT_EQ(read_file(wisdom), text_of(r));
  expect_only_the_file_and_its_lock();
}

TEST_F(SharedWisdomFile, StuckLockHolderDelaysAWriterOnlySoLong) {
  use_seed();
  StartBarrier input;
  Child holder("SharingChild.DISABLED_HoldsTheLock", input);
  ASSERT_TRUE(holder.wait_for_line("locked")) << holder.output();
  std::string before = read_file(wisdom);
  auto start = std::chrono::steady_clock::now();
  CallResult r = make_plan(3, -1, 5, 7);  // gives up waiting, then writes all the same
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  ASSERT_TRUE(r.ok()) << r.error;
  // The whole wait (less a tick of Windows' clock, which counts it there), and then not
  // much more, on however loaded a machine.
#if defined(_WIN32)
  const long tick_ms = 16;
#else
  const long tick_ms = 0;
#endif
  EXPECT_GE(waited, lock_wait_ms - tick_ms);
  EXPECT_LT(waited, 15000);
#if defined(_WIN32)
  // Windows replaces no file that is open, and the stuck writer holds it open: the
  // rewrite fails, and says so, after the same bounded wait.
  EXPECT_EQ(message_texts(r), (Messages{imported, couldnt_write}));
  EXPECT_EQ(read_file(wisdom), before);
#else
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
  EXPECT_EQ(read_file(wisdom), text_of(r));
#endif
  input.release();
  EXPECT_EQ(holder.wait(), 0) << holder.output();
}

class WriterKilledHalfWay : public SharedWisdomFile, public ::testing::WithParamInterface<bool> {};

TEST_P(WriterKilledHalfWay, LeavesTheOldTextAndNoLitter) {
  struct KeepFolder {  // the folder can only be removed once the test has left it
    fs::path was = fs::current_path();
    ~KeepFolder() { fs::current_path(was); }
  } keep;
  if (GetParam()) {  // a bare name: the file in the current folder
    fs::current_path(dir);
    set_env("IDL_FFTW_WISDOM", "wisdom.dat");
  }
  use_seed();
  std::string before = read_file(wisdom);
  StartBarrier input;
  Child writer("SharingChild.DISABLED_StopsWhileWriting", input);
  ASSERT_TRUE(writer.wait_for_line("writing")) << writer.output();
  // The new text's own file beside the old, and the writer's mark.
  EXPECT_EQ(names_in(dir).size(), 4u);
  EXPECT_EQ(names_in(dir).count("wisdom.dat.writing"), 1u);
  writer.kill();
  writer.wait();
  EXPECT_EQ(read_file(wisdom), before);

  CallResult r = make_plan(3, -1, 5, 7);  // the next writer clears what was left
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
  EXPECT_EQ(read_file(wisdom), text_of(r));
  expect_only_the_file_and_its_lock();
}

INSTANTIATE_TEST_SUITE_P(Names, WriterKilledHalfWay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return std::string(i.param ? "bare_name" : "path");
                         });

TEST_F(SharedWisdomFile, SessionsKilledAtRandomLeaveAWholeFile) {
  const int sessions = 8;
  use_seed();
  StartBarrier barrier;
  Children children = start_sessions(sessions, barrier);
  barrier.release();
  for (int k = 0; k < sessions; k += 2) children[size_t(k)]->kill();
  for (int k = 0; k < sessions; ++k) {
    int status = children[size_t(k)]->wait();
    if (k % 2) {
      EXPECT_EQ(status, 0) << children[size_t(k)]->output();
    }
  }
  // Whatever moment each died at: the file imports whole, with every survivor's wisdom.
  CallResult r = make_plan(shared_n, -1, first_stride + 1, 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported}));
  for (int k = 1; k < sessions; k += 2)
    EXPECT_NE(read_file(wisdom).find(entry_of(shared_n, first_stride + k, 1)), std::string::npos);
  // One killed while writing leaves its new text's file until the next write.
  CallResult next = make_plan(3, -1, 5, 7);
  EXPECT_EQ(message_texts(next), (Messages{wrote}));
  expect_only_the_file_and_its_lock();
}

// Killed in the middle of an in-place write, a session leaves part of its text over the
// old one; the next session's import cannot end the host, and its write repairs the file.
TEST_F(SharedWisdomFile, WriterKilledWritingInPlaceLeavesAFileTheNextSessionRepairs) {
  use_seed();
  std::string before = read_file(wisdom);
  StartBarrier input;
  Child writer("SharingChild.DISABLED_StopsWhileWritingInPlace", input);
  ASSERT_TRUE(writer.wait_for_line("writing")) << writer.output();
  writer.kill();
  writer.wait();
  std::string half = half_written_text();
  ASSERT_LT(half.size(), before.size());
  EXPECT_EQ(read_file(wisdom), half + before.substr(half.size())) << "part new, part old";

  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  Messages m = message_texts(r);
  EXPECT_TRUE(m == (Messages{imported, wrote}) || m == (Messages{bad_data, imported, wrote}))
      << ::testing::PrintToString(m);
  EXPECT_EQ(read_file(wisdom), text_of(r));
  expect_only_the_file_and_its_lock();
}

#if !defined(_WIN32)
static const long session_user = 65534;  // nobody
static const long root = 0;

// Sessions that can only write the file in place (the folder is root's, 0755, the file
// writable by all), started together, each rewriting the file several times; then with
// root's sessions among them, which replace the file and so give it a new identity while
// the others may wait on the old one.
class SessionsWritingInPlace : public SharedWisdomFile,
                               public ::testing::WithParamInterface<bool> {};

TEST_P(SessionsWritingInPlace, KeepEveryonesWisdom) {
  if (geteuid() != 0)
    SKIP_FOR_WANT_OF("root") << "needs root, to run sessions as user id " << session_user;
  bool with_replacing = GetParam();
  const int sessions = 6;
  use_seed();
  ASSERT_EQ(chmod(wisdom.c_str(), 0666), 0);
  StartBarrier barrier;
  std::vector<long> users = {session_user};
  if (with_replacing) {
    users.push_back(root);
    // Nobody gets the lock file (a folder has its name): the lock on the wisdom file
    // itself is all that keeps them apart.
    fs::create_directory(dir / "wisdom.dat.lock");
  }
  Children children =
      start_sessions(sessions, barrier, users, "SharingChild.DISABLED_RewritesOftenOnStart");
  barrier.release();
  for (auto &c : children) EXPECT_EQ(c->wait(), 0) << c->output();

  std::string file = read_file(wisdom);
  for (int k = 0; k < sessions; ++k)
    for (int j = 0; j < rewrites_per_session; ++j) {
      int stride = stride_of_rewrite(first_stride + k, j);
      EXPECT_NE(file.find(entry_of(1, stride, 1)), std::string::npos)
          << "stride " << stride << " lost: " << file;
    }
  if (with_replacing) {
    expect_only_the_file_and_its_lock();
  } else {
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"wisdom.dat"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Users, SessionsWritingInPlace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return std::string(i.param ? "and_replacing" : "only");
                         });
#endif

#if !defined(_WIN32)
// The kernel's locks failing as file systems make them fail (tests/lock_fault_shim.c,
// preloaded into the sessions), on the lock file, on the wisdom file or on both: what a
// session then holds and waits, and that sessions started together still keep every one's
// wisdom in a file that reads whole.
struct LockFault {
  const char *label;
  const char *fault;  // WISEFFT_LOCK_FAULT
  const char *file;   // WISEFFT_LOCK_FAULT_FILE: ".lock", "wisdom.dat" or "*"
  bool kernel_lock;   // a lone session holds the lock file's lock
  bool file_lock;     // and the lock on the wisdom file itself
  bool waits;         // and waits the whole bound for a holder first
};

const LockFault lock_faults[] = {
    // NFS as it is: exclusive locks only on descriptors that may write, which both are.
    {"ebadf_everywhere", "ebadf", "*", true, true, false},
    // Another user's lock file, which this one may only read: no lock from it on NFS.
    {"read_only_lock_file", "readonly", ".lock", false, true, false},
    {"enolck_lock_file", "enolck", ".lock", false, true, false},
    {"enolck_wisdom_file", "enolck", "wisdom.dat", true, false, false},
    {"enolck_everywhere", "enolck", "*", false, false, false},  // no lock daemon
    {"eio_lock_file", "eio", ".lock", false, true, false},
    {"eio_wisdom_file", "eio", "wisdom.dat", true, false, false},
    // A lock the server keeps for a machine that died, or a stuck session's.
    {"held_lock_file", "held", ".lock", false, true, true},
    {"held_wisdom_file", "held", "wisdom.dat", true, false, true},
};

// The sessions started from here on run under the fault.
static void inject_lock_fault(const LockFault &f, const fs::path &dir) {
  const char *preload = std::getenv("LD_PRELOAD");
  set_env("LD_PRELOAD", std::string(WISEFFT_LOCK_FAULT_SHIM) +
                            (preload && *preload ? std::string(":") + preload : ""));
  const char *asan = std::getenv("ASAN_OPTIONS");
  set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
  set_env("WISEFFT_LOCK_FAULT", f.fault);
  set_env("WISEFFT_LOCK_FAULT_FILE", f.file);
  // The lock file made earlier, by whoever (another user, for the read-only row).
  std::ofstream(dir / "wisdom.dat.lock");
}

// A lone session: says what its rewrite held and how long taking it took, then plans its
// own stride as any session does.
TEST(LockFaultChild, DISABLED_ReportsItsLocksThenPlans) {
  auto start = std::chrono::steady_clock::now();
  wisdom_rewrite w;
  ASSERT_TRUE(begin_wisdom_rewrite(&w));
  long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count());
  tell_parent("locks " + std::to_string(w.locked) + " " + std::to_string(w.marked) + " " +
              std::to_string(w.held_locked) + " waited " + std::to_string(waited));
  end_wisdom_rewrite(&w);
  load_module();
  CallResult r = make_plan(shared_n, -1, child_stride(), 1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
}

// The entries of a wisdom text, each whole.
static std::vector<std::string> entries_in(const std::string &text) {
  std::vector<std::string> entries;
  for (size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1))
    entries.push_back(text.substr(at, text.find(')', at) + 1 - at));
  return entries;
}

class LockFaults : public SharedWisdomFile, public ::testing::WithParamInterface<LockFault> {
 protected:
  void inject() { inject_lock_fault(GetParam(), dir); }

  // The file reads whole here (no fault in this process), with the seed's entries and
  // those of every stride given.
  void expect_whole_with(const std::string &seed, int strides) {
    std::string file = read_file(wisdom);
    for (const std::string &e : entries_in(seed))
      EXPECT_NE(file.find(e), std::string::npos) << "the seed's " << e << " lost: " << file;
    for (int k = 0; k < strides; ++k)
      EXPECT_NE(file.find(entry_of(shared_n, first_stride + k, 1)), std::string::npos)
          << "stride " << first_stride + k << " lost: " << file;
    CallResult r = make_plan(shared_n, -1, first_stride, 1);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(message_texts(r), (Messages{imported})) << "read whole, nothing measured";
    expect_only_the_file_and_its_lock();
  }
};

TEST_P(LockFaults, ALoneSessionWaitsOnlyForAHolderAndKeepsTheFileWhole) {
  const LockFault &f = GetParam();
  use_seed();
  std::string seed = read_file(wisdom);
  inject();
  set_env(stride_variable, std::to_string(first_stride));
  StartBarrier barrier;
  Child session("LockFaultChild.DISABLED_ReportsItsLocksThenPlans", barrier);
  EXPECT_EQ(session.wait(), 0) << session.output();
  int locked = -1, marked = -1, held_locked = -1;
  long waited = -1;
  size_t at = session.output().find("locks ");
  ASSERT_NE(at, std::string::npos) << session.output();
  ASSERT_EQ(std::sscanf(session.output().c_str() + at, "locks %d %d %d waited %ld", &locked,
                        &marked, &held_locked, &waited),
            4);
  EXPECT_EQ(locked, f.kernel_lock);
  EXPECT_EQ(marked, 1) << "the writer's mark, whatever the kernel gives";
  EXPECT_EQ(held_locked, f.file_lock);
  if (f.waits) {
    EXPECT_GE(waited, 4900) << "the bound on a holder's wait";
  } else {
    EXPECT_LT(waited, 2500) << "no holder: no wait";
  }
  expect_whole_with(seed, 1);
}

TEST_P(LockFaults, TwelveSessionsStartedTogetherKeepEveryonesWisdom) {
  const int sessions = 12;
  use_seed();
  std::string seed = read_file(wisdom);
  inject();
  StartBarrier barrier;
  Children children = start_sessions(sessions, barrier);
  barrier.release();
  for (auto &c : children) EXPECT_EQ(c->wait(), 0) << c->output();
  expect_whole_with(seed, sessions);
}

// Sessions that can only write the file in place (as in SessionsWritingInPlace), where the
// system gives no lock at all and no mark can be made: each checks what it wrote, so that
// whatever the writes' order the file left reads whole.
TEST_F(SharedWisdomFile, SessionsWritingInPlaceWithoutAnyLockLeaveAFileThatReadsWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run sessions as user id " << session_user;
  const int sessions = 6;
  use_seed();
  ASSERT_EQ(chmod(wisdom.c_str(), 0666), 0);
  inject_lock_fault(LockFault{"", "enolck", "*", false, false, false}, dir);
  fs::remove(dir / "wisdom.dat.lock");
  StartBarrier barrier;
  Children children = start_sessions(sessions, barrier, {session_user},
                                     "SharingChild.DISABLED_RewritesOftenOnStart");
  barrier.release();
  for (auto &c : children) EXPECT_EQ(c->wait(), 0) << c->output();
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"wisdom.dat"}));
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r).front(), imported) << read_file(wisdom);
}

INSTANTIATE_TEST_SUITE_P(Faults, LockFaults, ::testing::ValuesIn(lock_faults),
                         [](const ::testing::TestParamInfo<LockFault> &i) {
                           return std::string(i.param.label);
                         });
#endif

#if !defined(_WIN32)
// What a session finds at the writer's mark's name, left there by a session that died, by
// one still writing, or planted.
enum class AtTheMark {
  dead_here,
  unreaped_here,
  alive_here,
  being_written,
  fresh_elsewhere,
  old_elsewhere,
  link,
  folder
};
struct MarkCase {
  const char *label;
  AtTheMark what;
  bool taken;  // the session makes its own mark, at once
  bool waits;  // or waits the whole bound for it, the thing there left as it was
};

const MarkCase mark_cases[] = {
    {"dead_process_here", AtTheMark::dead_here, true, false},
    // Ended, but not yet collected by its parent (as here, or a busy batch system).
    {"ended_process_here_not_yet_collected", AtTheMark::unreaped_here, true, false},
    {"live_process_here", AtTheMark::alive_here, false, true},
    {"being_written", AtTheMark::being_written, false, true},
    {"fresh_from_another_host", AtTheMark::fresh_elsewhere, false, true},
    {"old_from_another_host", AtTheMark::old_elsewhere, true, false},
    {"link", AtTheMark::link, false, false},
    {"folder", AtTheMark::folder, false, false},
};

static std::string host_name() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// A process that has ended: collected, or left for its parent to collect (a zombie).
static long ended_process(bool collected) {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  siginfo_t info;
  waitid(P_PID, id_t(pid), &info, WEXITED | (collected ? 0 : WNOWAIT));
  return long(pid);
}

class MarkLeft : public WisdomTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkLeft, IsTakenOverOnlyWhenItsMakerIsGone) {
  const MarkCase &c = GetParam();
  use_seed();
  fs::path mark = dir / "wisdom.dat.writing", elsewhere = dir / "elsewhere.txt";
  std::string text;
  switch (c.what) {
    case AtTheMark::dead_here:
    case AtTheMark::unreaped_here:
      text =
          host_name() + "\n" + std::to_string(ended_process(c.what == AtTheMark::dead_here)) + "\n";
      break;
    case AtTheMark::alive_here: text = host_name() + "\n" + std::to_string(getpid()) + "\n"; break;
    case AtTheMark::being_written: break;
    case AtTheMark::fresh_elsewhere:
    case AtTheMark::old_elsewhere: text = "another-host.example\n1\n"; break;
    case AtTheMark::link:
      std::ofstream(elsewhere) << "not a mark";
      fs::create_symlink(elsewhere, mark);
      break;
    case AtTheMark::folder: fs::create_directory(mark); break;
  }
  if (c.what != AtTheMark::link && c.what != AtTheMark::folder) std::ofstream(mark) << text;
  if (c.what == AtTheMark::old_elsewhere)
    fs::last_write_time(mark, fs::last_write_time(mark) - std::chrono::seconds(31));

  auto start = std::chrono::steady_clock::now();
  wisdom_rewrite w;
  ASSERT_TRUE(begin_wisdom_rewrite(&w));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(w.locked);
  EXPECT_EQ(w.marked, c.taken);
  if (c.waits) {
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
  } else {
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
  }
  if (c.taken) {
    EXPECT_EQ(read_file(mark), host_name() + "\n" + std::to_string(getpid()) + "\n");
  }
  end_wisdom_rewrite(&w);
  if (c.taken) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(mark))) << "removed with the rewrite's end";
  } else if (c.what == AtTheMark::link) {
    EXPECT_TRUE(fs::is_symlink(mark));
    EXPECT_EQ(read_file(elsewhere), "not a mark");
  } else if (c.what == AtTheMark::folder) {
    EXPECT_TRUE(fs::is_directory(mark));
  } else {
    EXPECT_EQ(read_file(mark), text) << "another's mark is left as it was";
  }
  std::set<std::string> names = names_in(dir);
  for (const auto &n : names) EXPECT_EQ(n.find(".stale-"), std::string::npos) << n;
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkLeft, ::testing::ValuesIn(mark_cases),
                         [](const ::testing::TestParamInfo<MarkCase> &i) {
                           return std::string(i.param.label);
                         });
#endif
