// The rewrite writes the wisdom file exactly where this user may write it: in place where
// the folder refuses new files but the file is writable, never a file this user may not
// write, and sessions writing in place lose nothing to each other nor to those that
// replace the file.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstdlib>
#include <sstream>

#include "processes.h"
#include "required.h"
#include "wisdom_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

static const char *const expect_variable = "WISEFFT_TEST_EXPECT";

// A session that plans new wisdom and tells its parent the messages and the text; it
// checks the file by what WISEFFT_TEST_EXPECT says: "written" (the file holds the text),
// "refused" or "unchanged" (the file as it was; "unchanged": no write tried at all).
TEST(PermissionsChild, DISABLED_PlansNewWisdom) {
  const char *e = std::getenv(expect_variable);
  std::string expect = e ? e : "";
  ASSERT_TRUE(expect == "written" || expect == "refused" || expect == "unchanged") << expect;
  const char *wisdom_name = std::getenv("IDL_FFTW_WISDOM");
  ASSERT_NE(wisdom_name, nullptr) << "run by a parent that names the file";
  std::string name = wisdom_name;
  std::string before = read_file(name);
  load_module();
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  for (const std::string &m : message_texts(r)) tell_parent("message " + m);
  tell_parent("wisdom " + text_of(r));
  ASSERT_FALSE(r.messages.empty());
  if (expect == "unchanged") {
    EXPECT_EQ(message_texts(r), (Messages{imported}));
  } else {
    EXPECT_EQ(message_texts(r).back(), expect == "written" ? wrote : couldnt_write);
  }
  EXPECT_EQ(read_file(name), expect == "written" ? text_of(r) : before);
}

#if !defined(_WIN32)
// As root the sessions run as this user, and what belongs to "someone else" is root's.
static const uid_t session_user = 65534;  // nobody

enum Who { session, someone_else };

static bool is_root() { return geteuid() == 0; }

static uid_t uid_of(Who who) {
  if (!is_root()) return geteuid();
  return who == session ? session_user : 0;
}

static void give(const fs::path &p, Who who) {
  if (!is_root()) return;
  ASSERT_EQ(lchown(p.c_str(), uid_of(who), uid_of(who)), 0) << p;
}

static uid_t owner_of(const fs::path &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// One session's run, as the session user, with its messages and text.
struct SessionRun {
  int status = -1;
  Messages messages;
  std::string text, output;
};

static SessionRun run_session(const std::string &expect) {
  set_env(expect_variable, expect);
  StartBarrier barrier;
  Child child("PermissionsChild.DISABLED_PlansNewWisdom", barrier,
              is_root() ? long(session_user) : -1);
  barrier.release();
  SessionRun run;
  run.status = child.wait();
  run.output = child.output();
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("message ", 0) == 0) run.messages.push_back(line.substr(8));
    if (line.rfind("wisdom ", 0) == 0) run.text = line.substr(7);
  }
  return run;
}

struct PermissionCase {
  const char *name;
  Who folder_owner;
  mode_t folder_mode;
  bool file_present;  // the seeded wisdom, as file_owner's with file_mode
  Who file_owner;
  mode_t file_mode;
  bool link;  // the name is a link of link_owner's to the file, real.dat, in the same folder
  Who link_owner;
  // What the session must see and leave.
  bool written;  // "Wrote wisdom to file" and the file holds its text; or refused, as it was
  Who owner_after;
  bool lock_left;  // the lock file, FILE.lock, is left beside it
};

class FolderAndFilePermissions : public WisdomTest,
                                 public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(FolderAndFilePermissions, DecideWhereTheRewriteWrites) {
  const PermissionCase &c = GetParam();
  bool needs_root = c.folder_owner == someone_else || c.file_owner == someone_else ||
                    (c.link && c.link_owner == someone_else);
  if (needs_root && !is_root())
    SKIP_FOR_WANT_OF("root") << "needs root, to run the session as user id " << session_user
                             << " beside files of another user";
  fs::path folder = dir / "folder";
  fs::create_directory(folder);
  fs::path name = folder / "w.dat";
  fs::path file = c.link ? folder / "real.dat" : name;
  std::string before;
  if (c.file_present) {
    write_file(file, read_file(WISEFFT_SEED_WISDOM));
    before = read_file(file);
    give(file, c.file_owner);
    ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
  }
  if (c.link) {
    fs::create_symlink("real.dat", name);
    give(name, c.link_owner);
  }
  give(folder, c.folder_owner);
  ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
  set_env("IDL_FFTW_WISDOM", name.string());

  SessionRun run = run_session(c.written ? "written" : "refused");
  EXPECT_EQ(run.status, 0) << run.output;
  Messages expected = {c.file_present ? imported : cant_read, c.written ? wrote : couldnt_write};
  EXPECT_EQ(run.messages, expected) << run.output;
  if (c.written) {
    EXPECT_EQ(read_file(file), run.text);
    EXPECT_EQ(owner_of(file), uid_of(c.owner_after));
  } else if (c.file_present) {
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(owner_of(file), uid_of(c.owner_after));
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
  }
  EXPECT_EQ(fs::is_symlink(name), c.link);
  std::set<std::string> left;
  if (c.file_present || c.written) left.insert(file.filename().string());
  if (c.link) left.insert("w.dat");
  if (c.lock_left) left.insert(file.filename().string() + ".lock");  // named after the target
  EXPECT_EQ(names_in(folder), left) << "nothing else beside it";
}

// Folders: the session's own, someone else's that refuses new files (0755), shared (0777),
// shared and sticky (01777). Files: absent, writable by the session or not.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderAndFilePermissions,
    ::testing::Values(
        PermissionCase{"own_folder_no_file", session, 0755, false, session, 0, false, session, true,
                       session, true},
        PermissionCase{"own_folder_own_file", session, 0755, true, session, 0644, false, session,
                       true, session, true},
        PermissionCase{"own_folder_own_read_only_file", session, 0755, true, session, 0444, false,
                       session, false, session, true},
        PermissionCase{"own_read_only_folder_own_file", session, 0555, true, session, 0644, false,
                       session, true, session, false},
        PermissionCase{"refusing_folder_no_file", someone_else, 0755, false, someone_else, 0, false,
                       session, false, session, false},
        PermissionCase{"refusing_folder_writable_file", someone_else, 0755, true, someone_else,
                       0666, false, session, true, someone_else, false},
        PermissionCase{"refusing_folder_read_only_file", someone_else, 0755, true, someone_else,
                       0644, false, session, false, someone_else, false},
        PermissionCase{"shared_folder_writable_file", someone_else, 0777, true, someone_else, 0666,
                       false, session, true, session, true},
        PermissionCase{"shared_folder_read_only_file", someone_else, 0777, true, someone_else, 0444,
                       false, session, false, someone_else, true},
        PermissionCase{"sticky_folder_no_file", someone_else, 01777, false, someone_else, 0, false,
                       session, true, session, true},
        PermissionCase{"sticky_folder_writable_file", someone_else, 01777, true, someone_else, 0666,
                       false, session, true, someone_else, true},
        PermissionCase{"sticky_folder_read_only_file", someone_else, 01777, true, someone_else,
                       0444, false, session, false, someone_else, true},
        PermissionCase{"link_in_refusing_folder", someone_else, 0755, true, someone_else, 0666,
                       true, someone_else, true, someone_else, false},
        PermissionCase{"link_to_read_only_file", someone_else, 0777, true, someone_else, 0444, true,
                       someone_else, false, someone_else, true},
        PermissionCase{"planted_link_in_own_sticky_folder", session, 01777, true, session, 0644,
                       true, someone_else, false, session, false}),
    [](const ::testing::TestParamInfo<PermissionCase> &i) { return std::string(i.param.name); });

// The scenario as a user meets it: an administrator's empty file, writable by all, in a
// folder users may not write. One session writes it, the next imports it and leaves it.
TEST_F(WisdomTest, AdministratorsSharedFileIsWrittenThenImported) {
  if (!is_root())
    SKIP_FOR_WANT_OF("root") << "needs root, to run sessions as user id " << session_user;
  write_file(wisdom, "");
  ASSERT_EQ(chmod(wisdom.c_str(), 0666), 0);
  SessionRun first = run_session("written");
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.messages, (Messages{bad_data, imported, wrote})) << "an empty file";
  std::string written = read_file(wisdom);
  SessionRun second = run_session("unchanged");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(read_file(wisdom), written);
  EXPECT_EQ(owner_of(wisdom), 0u);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"wisdom.dat"}));
}
#endif
