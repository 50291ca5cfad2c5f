// The rewrite of the wisdom file in a folder others can write: names planted beside it
// are never written through, and a link at its name is followed only where that is safe.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "processes.h"
#include "required.h"
#include "wisdom_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

// A session that plans new wisdom once the barrier opens, after the parent has seen its
// process id.
TEST(LinksChild, DISABLED_PlansNewWisdomOnStart) {
  load_module();
  tell_parent("ready");
  wait_for_start();
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, wrote}));
}

class PlantedNames : public WisdomTest, public ::testing::WithParamInterface<bool> {};

// Every name a temporary file used to have (NAME.<pid>.tmp) for the writer's process id
// and those around it, and the lock file's name, taken by a file of the user's own, or
// (where the system has them) by a link to one.
TEST_P(PlantedNames, AreNeverWrittenThrough) {
  bool links = GetParam();
#if defined(_WIN32)
  if (links) GTEST_SKIP() << "links at these names are a POSIX concern here";
#endif
  use_seed();
  StartBarrier barrier;
  Child writer("LinksChild.DISABLED_PlansNewWisdomOnStart", barrier);
  ASSERT_TRUE(writer.wait_for_line("ready")) << writer.output();

  fs::path mine = dir / "mine";
  fs::create_directory(mine);
  std::vector<std::string> names = {"wisdom.dat.lock"};
  for (long pid = std::max(1L, writer.id() - 100); pid <= writer.id() + 100; ++pid)
    names.push_back("wisdom.dat." + std::to_string(pid) + ".tmp");
  for (const std::string &name : names) {
    fs::path victim = mine / name;
    write_file(victim, "the user's own " + name);
    if (links)
      fs::create_symlink(victim, dir / name);
    else
      write_file(dir / name, "the user's own " + name);
  }
  barrier.release();
  EXPECT_EQ(writer.wait(), 0) << writer.output();

  for (const std::string &name : names) {
    EXPECT_EQ(read_file(mine / name), "the user's own " + name);
    EXPECT_EQ(read_file(dir / name), "the user's own " + name);
    EXPECT_EQ(fs::is_symlink(dir / name), links) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(wisdom)));
  EXPECT_NE(read_file(wisdom).find(entry_of(3, 5, 7)), std::string::npos);
  EXPECT_EQ(names_in(dir).size(), names.size() + 2) << "the wisdom file and the victims' folder";
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedNames, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return std::string(i.param ? "links" : "files");
                         });

#if !defined(_WIN32)
static const uid_t other_user = 65534;  // nobody

struct LinkCase {
  const char *name;
  mode_t folder_mode;  // of the folder holding the link
  bool others_folder;  // the folder belongs to the other user
  bool others_link;    // the link belongs to the other user
  bool followed;
};

class LinkAtTheName : public WisdomTest, public ::testing::WithParamInterface<LinkCase> {};

// The link at the wisdom file's name, in a folder of its own, points to the real file.
TEST_P(LinkAtTheName, IsFollowedOnlyWhereTheSystemWould) {
  const LinkCase &c = GetParam();
  if ((c.others_folder || c.others_link) && geteuid() != 0)
    SKIP_FOR_WANT_OF("root") << "needs root, to give the link or its folder to user id "
                             << other_user;
  fs::path real = dir / "real.dat";
  write_file(real, read_file(WISEFFT_SEED_WISDOM));
  fs::path folder = dir / "shared";
  fs::create_directory(folder);
  fs::path link = folder / "wisdom.dat";
  fs::create_symlink(real, link);
  if (c.others_link) {
    ASSERT_EQ(lchown(link.c_str(), other_user, other_user), 0);
  }
  if (c.others_folder) {
    ASSERT_EQ(chown(folder.c_str(), other_user, other_user), 0);
  }
  ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
  set_env("IDL_FFTW_WISDOM", link.string());
  std::string before = read_file(real);

  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(message_texts(r).back(), c.followed ? wrote : couldnt_write);
  EXPECT_EQ(read_file(real), c.followed ? text_of(r) : before);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"wisdom.dat"}));
  if (!c.followed) {
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"real.dat", "shared"}))
        << "a refused write leaves nothing anywhere";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkAtTheName,
    ::testing::Values(LinkCase{"own_link_own_folder", 0755, false, false, true},
                      LinkCase{"own_link_shared_sticky_folder", 01777, false, false, true},
                      LinkCase{"others_link_shared_sticky_folder", 01777, false, true, false},
                      LinkCase{"others_link_in_their_sticky_folder", 01777, true, true, true},
                      LinkCase{"others_link_shared_folder_not_sticky", 0777, false, true, true},
                      LinkCase{"others_link_sticky_folder_not_shared", 01755, false, true, true}),
    [](const ::testing::TestParamInfo<LinkCase> &i) { return std::string(i.param.name); });

// A link of the user's own that leads on to one planted by someone else.
TEST_F(WisdomTest, LinkChainThroughAPlantedLinkIsRefused) {
  if (geteuid() != 0)
    SKIP_FOR_WANT_OF("root") << "needs root, to give a link to user id " << other_user;
  fs::path real = dir / "real.dat";
  write_file(real, read_file(WISEFFT_SEED_WISDOM));
  fs::path shared = dir / "shared";
  fs::create_directory(shared);
  fs::create_symlink(real, shared / "planted");
  ASSERT_EQ(lchown((shared / "planted").c_str(), other_user, other_user), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(shared / "planted", wisdom);
  std::string before = read_file(real);
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(message_texts(r).back(), couldnt_write);
  EXPECT_EQ(read_file(real), before);
}

TEST_F(WisdomTest, RewriteKeepsTheFilesPermissions) {
  use_seed();
  fs::permissions(wisdom, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_EQ(message_texts(r).back(), wrote);
  EXPECT_EQ(fs::status(wisdom).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(WisdomTest, NewFileHasTheUsualPermissions) {
  mode_t old = umask(027);
  CallResult r = make_plan(2, -1);
  umask(old);
  ASSERT_EQ(message_texts(r).back(), wrote);
  EXPECT_EQ(fs::status(wisdom).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif
