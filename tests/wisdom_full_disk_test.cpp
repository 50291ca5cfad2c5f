// A full disk never costs the wisdom file an entry: a rewrite that finds no room leaves
// the old file byte for byte as it was and says so, on a file system that reserves room
// and on one that cannot, in place and beside the file; once room is made, the next
// rewrite writes every entry.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "processes.h"
#include "required.h"
#include "wisdom_support.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

// A text that fills the blocks it lies in to their last byte needs a new block for any
// byte added: a multiple of this is a multiple of every block size the tests mount.
static const size_t block_size = 4096;

// The seeded wisdom with copies of its entry for n = 1 (direction -1, strides 1) at new
// input strides, exactly `length` bytes long: input strides of 4 to 8 digits, each its
// own key, make up any length but the shortest.
static std::string wisdom_of_length(std::string seed, size_t length) {
  while (!seed.empty() && std::isspace(static_cast<unsigned char>(seed.back()))) seed.pop_back();
  std::string head = "(1 529 -1 0 ";
  size_t at = seed.find(head + "1 1 ");
  if (at == std::string::npos || seed.back() != ')') return "";
  std::string tail = seed.substr(at + head.size() + 1, seed.find(')', at) - at - head.size());
  seed.pop_back();  // the list's closing parenthesis
  if (length < seed.size() + 1) return "";
  size_t base = 1 + head.size() + tail.size(), left = length - seed.size() - 1;
  size_t count = (left + base + 7) / (base + 8), digits = left - count * base;
  if (left < count * (base + 4)) return "";
  std::string text = seed;
  for (size_t i = 0; i < count; ++i) {
    size_t d = 4 + (digits - 4 * count) / count + (i < (digits - 4 * count) % count ? 1 : 0);
    size_t stride = 1;
    for (size_t k = 1; k < d; ++k) stride *= 10;
    text += " " + head + std::to_string(stride + i) + tail;
  }
  return text + ")";
}

// The seeded wisdom made to fill whole blocks, a few hundred bytes more than the seed.
static std::string wisdom_filling_its_blocks() {
  std::string seed = read_file(WISEFFT_SEED_WISDOM);
  size_t length = (seed.size() + 512 + block_size - 1) / block_size * block_size;
  return wisdom_of_length(seed, length);
}

// Writes the file IDL_FFTW_WISDOM names (it may be another user's, writable by all) with
// the wisdom filling its blocks; for the parent, as the user the sessions run as.
TEST(FullDiskChild, DISABLED_WritesWisdomFillingItsBlocks) {
  const char *name = std::getenv("IDL_FFTW_WISDOM");
  ASSERT_NE(name, nullptr) << "run by a parent that names the file";
  ASSERT_FALSE(read_file(WISEFFT_SEED_WISDOM).empty()) << "no seeded wisdom";
  std::string text = wisdom_filling_its_blocks();
  ASSERT_TRUE(!text.empty() && text.size() % block_size == 0) << text;
  write_file(name, text);
  ASSERT_EQ(read_file(name), text);
}

#if defined(__linux__)
static const long session_user = 65534;  // nobody

struct FullDiskCase {
  const char *name;
  // "tmpfs" reserves room (fallocate); "ext2" has no way to: the new text's part past
  // the old end is written first.
  const char *file_system;
  // The folder is root's and refuses the session new files: the file is written in
  // place. Otherwise it is the session's, and the new text is written beside the file.
  bool refusing_folder;
};

// Each case in a file system of its own, mounted in a mount namespace of the test's
// process and its children alone, gone with them.
class FullDisk : public WisdomTest, public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  void SetUp() override {
    WisdomTest::SetUp();
    if (geteuid() != 0) SKIP_FOR_WANT_OF("root") << "needs root, to mount a small file system";
    // A change of propagation ignores the source and the type; named all the same, since
    // memcheck reads them as strings.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr))
      SKIP_FOR_WANT_OF("mount") << "no mount namespace of its own here: " << std::strerror(errno);
    disk = dir / "disk";
    fs::create_directory(disk);
    std::string kind = GetParam().file_system;
    if (kind == "tmpfs") {
      if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k,mode=0755") != 0)
        SKIP_FOR_WANT_OF("mount") << "cannot mount a tmpfs: " << std::strerror(errno);
    } else {
      fs::path image = dir / "disk.img";
      std::string make =
          "PATH=$PATH:/usr/sbin:/sbin; command -v mkfs.ext2 >/dev/null || exit 2; "
          "mkfs.ext2 -q -F -m 0 -b 1024 '" +
          image.string() + "' 256 >/dev/null 2>&1 || exit 3; mount -o loop '" + image.string() +
          "' '" + disk.string() + "' >/dev/null 2>&1 || exit 4";
      int status = std::system(make.c_str());
      if (status != 0)
        SKIP_FOR_WANT_OF("mount") << "cannot make and mount an ext2 image (" << make << "): status "
                                  << status;
    }
    mounted = true;
    ASSERT_EQ(chmod(disk.c_str(), 0755), 0);
  }

  void TearDown() override {
    if (mounted) umount2(disk.c_str(), MNT_DETACH);
    WisdomTest::TearDown();
  }

  // Writes the filler until the disk refuses a byte more.
  void fill_the_disk() {
    int fd = open((disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::string zeros(block_size, '\0');
    while (write(fd, zeros.data(), zeros.size()) > 0) {
    }
    int error = errno;
    while (write(fd, zeros.data(), 1) > 0) {
    }
    close(fd);
    ASSERT_EQ(error, ENOSPC) << std::strerror(error);
  }

  fs::path disk;
  bool mounted = false;
};

// One session as the other user, checking the file as `expect` says (see
// PermissionsChild.DISABLED_PlansNewWisdom): its status, messages and text.
struct Session {
  int status = -1;
  Messages messages;
  std::string text, output;
};

static Session run_session(const std::string &expect) {
  set_env("WISEFFT_TEST_EXPECT", expect);
  StartBarrier barrier;
  Child child("PermissionsChild.DISABLED_PlansNewWisdom", barrier, session_user);
  barrier.release();
  Session s;
  s.status = child.wait();
  s.output = child.output();
  std::istringstream lines(s.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("message ", 0) == 0) s.messages.push_back(line.substr(8));
    if (line.rfind("wisdom ", 0) == 0) s.text = line.substr(7);
  }
  return s;
}

TEST_P(FullDisk, LeavesTheOldFileWholeThenWritesEveryEntryOnceThereIsRoom) {
  const FullDiskCase &c = GetParam();
  fs::path folder = disk / "share", file = folder / "w.dat";
  fs::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  if (!c.refusing_folder) {
    ASSERT_EQ(chown(folder.c_str(), session_user, session_user), 0);
  }
  std::string before = wisdom_filling_its_blocks();
  ASSERT_TRUE(!before.empty() && before.size() % block_size == 0) << before;
  write_file(file, before);
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  set_env("IDL_FFTW_WISDOM", file.string());
  fill_the_disk();

  Session full = run_session("refused");
  EXPECT_EQ(full.status, 0) << full.output;
  // Imported without a word of damage: the library took every entry of it.
  EXPECT_EQ(full.messages, (Messages{imported, couldnt_write})) << full.output;
  EXPECT_EQ(read_file(file), before) << "byte for byte as it was";
  std::set<std::string> left = {"w.dat"};
  if (!c.refusing_folder) left.insert("w.dat.lock");
  EXPECT_EQ(names_in(folder), left) << "nothing else beside it";

  fs::remove(disk / "filler");
  Session room = run_session("written");
  EXPECT_EQ(room.status, 0) << room.output;
  EXPECT_EQ(room.messages, (Messages{imported, wrote})) << room.output;
  std::string after = read_file(file);
  EXPECT_EQ(after, room.text);
  std::vector<std::string> old_entries = wisdom_entries(before),
                           new_entries = wisdom_entries(after);
  EXPECT_TRUE(
      std::includes(new_entries.begin(), new_entries.end(), old_entries.begin(), old_entries.end()))
      << "every entry of the old file kept";
  EXPECT_NE(after.find(entry_of(3, 5, 7)), std::string::npos) << "and the new one";
  EXPECT_EQ(names_in(folder), left);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Values(FullDiskCase{"reserving_in_place", "tmpfs", true},
                                           FullDiskCase{"reserving_beside", "tmpfs", false},
                                           FullDiskCase{"unreserving_in_place", "ext2", true},
                                           FullDiskCase{"unreserving_beside", "ext2", false}),
                         [](const ::testing::TestParamInfo<FullDiskCase> &i) {
                           return std::string(i.param.name);
                         });
#endif
