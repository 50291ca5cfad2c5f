// The Linux package's default wisdom file: with IDL_FFTW_WISDOM unset, idl_fftw_wisdom.dat in
// the user's cache folder. A session is a run of the stand-in host program, started in a
// working folder of its own with the environment a case gives it; every case checks what
// appeared in its whole scratch tree, so that nothing lands anywhere but where it should.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "../wisdom_support.h"

extern char **environ;

namespace {

using Names = std::set<std::string>;
// Variables a session gets set (a value) or removed (none); the rest is this process's.
using Env = std::map<std::string, std::optional<std::string>>;

const uid_t other_user = 65534;  // nobody
const char cache_file[] = "idl_fftw_wisdom.dat";

std::string slurp(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> environment_with(const Env &changes) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    std::string entry = *e;
    if (!changes.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto &[name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

struct Session {
  int status;
  Messages messages;  // the module's, in order
  std::string output;
};

// One session: the stand-in host started in `folder` (as `user`) plans a small transform.
Session run_session(const fs::path &folder, const Env &changes, uid_t user = geteuid()) {
  std::vector<std::string> env = environment_with(changes);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = WISEFFT_MINIHOST;
  std::vector<std::string> args = {program,
                                   "-e",
                                   "in = dcomplexarr(4)",
                                   "-e",
                                   "out = dcomplexarr(4)",
                                   "-e",
                                   "w = fftw_make_plan(4, -1, in, 1, out, 1)"};
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string where = folder.string();

  int out[2];
  if (pipe(out) != 0) return {-1, {}, "no pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    if (chdir(where.c_str()) != 0) _exit(126);
    if (user != geteuid() && (setgid(user) != 0 || setuid(user) != 0)) _exit(125);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  Session s = {-1, {}, ""};
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;)
    if (n > 0) s.output.append(buf, size_t(n));
  close(out[0]);
  int raw = 0;
  if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) s.status = WEXITSTATUS(raw);
  const std::string tag = "% FFTW_MAKE_PLAN: ";
  std::istringstream lines(s.output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(tag, 0) == 0) s.messages.push_back(line.substr(tag.size()));
  return s;
}

class CacheWisdomFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() /
           ("wisefft-cache-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
    for (const char *folder : {"home", "work", "other"}) fs::create_directories(root / folder);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root / "home", fs::perms::owner_all, std::filesystem::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  // Everything in the scratch tree, folders with a trailing "/".
  Names tree() const {
    Names names;
    for (const auto &e : fs::recursive_directory_iterator(root))
      names.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    return names;
  }

  std::string under(const std::string &relative) const { return (root / relative).string(); }

  fs::path root;
};

// A session finds no file and writes one in the cache folder, which it makes; a session
// started in another folder reads it and leaves it alone. The working folders stay empty.
TEST_F(CacheWisdomFile, SessionsInTwoFoldersShareOneFile) {
  const Env env = {{"HOME", under("home")}, {"XDG_CACHE_HOME", {}}, {"IDL_FFTW_WISDOM", {}}};
  const fs::path file = root / "home/.cache" / cache_file;
  const Names after = {"home/",
                       "home/.cache/",
                       "home/.cache/idl_fftw_wisdom.dat",
                       "home/.cache/idl_fftw_wisdom.dat.lock",
                       "other/",
                       "work/"};

  Session first = run_session(root / "work", env);
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(first.messages, (Messages{cant_read, wrote})) << first.output;
  EXPECT_EQ(tree(), after) << "the lock and the new text's own file go beside the wisdom file";
  EXPECT_EQ(fs::status(root / "home/.cache").permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string text = slurp(file);
  EXPECT_NE(text.find(entry_of(4, 1, 1)), std::string::npos) << text;
  const auto stamp = fs::last_write_time(file);

  Session second = run_session(root / "other", env);
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_EQ(second.messages, Messages{imported}) << second.output;
  EXPECT_EQ(tree(), after);
  EXPECT_EQ(slurp(file), text);
  EXPECT_EQ(fs::last_write_time(file), stamp);
}

// Where one session, started in work/, keeps the file. Values with a leading "@" stand for
// that path under the scratch folder.
struct Place {
  const char *name;
  const char *home;      // HOME, or null for unset
  const char *cache;     // XDG_CACHE_HOME, or null for unset
  const char *variable;  // IDL_FFTW_WISDOM, or null for unset
  Names before;          // made first: folders with a trailing "/", else empty files
  Names made;            // what the session adds; nothing means it could not write
};

class DefaultPlace : public CacheWisdomFile, public ::testing::WithParamInterface<Place> {
 protected:
  std::optional<std::string> value(const char *v) const {
    if (!v) return std::nullopt;
    return v[0] == '@' ? under(v + 1) : std::string(v);
  }
};

TEST_P(DefaultPlace, IsTheCacheFolderOrNone) {
  const Place &p = GetParam();
  for (const std::string &name : p.before) {
    if (name.back() == '/')
      fs::create_directories(root / name);
    else
      std::ofstream(root / name).flush();
  }
  Names expected = tree();
  expected.insert(p.made.begin(), p.made.end());

  Session s = run_session(root / "work", {{"HOME", value(p.home)},
                                          {"XDG_CACHE_HOME", value(p.cache)},
                                          {"IDL_FFTW_WISDOM", value(p.variable)}});
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.messages,
            p.made.empty() ? (Messages{cant_read, couldnt_write}) : (Messages{cant_read, wrote}))
      << s.output;
  EXPECT_EQ(tree(), expected);
  for (const std::string &name : p.made)
    if (name.back() == '/') {
      EXPECT_EQ(fs::status(root / name).permissions() & fs::perms::all, fs::perms::owner_all)
          << name;
    }
}

// What a session that writes adds: the cache folder when it was missing, the file, its lock.
const Names in_home = {"home/.cache/", "home/.cache/idl_fftw_wisdom.dat",
                       "home/.cache/idl_fftw_wisdom.dat.lock"};
const Names in_xdg = {"xdg/", "xdg/idl_fftw_wisdom.dat", "xdg/idl_fftw_wisdom.dat.lock"};
const Names in_existing_home = {"home/.cache/idl_fftw_wisdom.dat",
                                "home/.cache/idl_fftw_wisdom.dat.lock"};
const Names in_existing_xdg = {"xdg/idl_fftw_wisdom.dat", "xdg/idl_fftw_wisdom.dat.lock"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPlace,
    ::testing::Values(
        Place{"cache_variable_absolute", "@home", "@xdg", nullptr, {}, in_xdg},
        Place{"cache_variable_existing_trailing_slash", "@home", "@xdg/", nullptr, {"xdg/"},
              in_existing_xdg},
        Place{"cache_variable_empty", "@home", "", nullptr, {}, in_home},
        // Were it taken, the folder it names from work/ would be there to write in.
        Place{"cache_variable_relative", "@home", "xdg", nullptr, {"work/xdg/"}, in_home},
        Place{"cache_variable_without_home", nullptr, "@xdg", nullptr, {}, in_xdg},
        Place{"cache_folder_above_missing", "@home", "@gone/cache", nullptr, {}, {}},
        Place{"existing_cache_folder", "@home", nullptr, nullptr, {"home/.cache/"},
              in_existing_home},
        Place{"cache_folder_is_a_file", "@home", nullptr, nullptr, {"home/.cache"}, {}},
        Place{"no_home", nullptr, nullptr, nullptr, {}, {}},
        Place{"empty_home", "", nullptr, nullptr, {}, {}},
        Place{"relative_home", "home", nullptr, nullptr, {"work/home/"}, {}},
        Place{"home_missing", "@gone", nullptr, nullptr, {}, {}},
        // An empty variable counts as set: it names no file, and the default is not tried.
        Place{"empty_variable", "@home", nullptr, "", {}, {}}),
    [](const ::testing::TestParamInfo<Place> &i) { return std::string(i.param.name); });
// clang-format on

// A home the user may not write: no cache folder, the usual messages, nothing elsewhere.
// Root may write anywhere, so there the session runs as another user, in a working folder
// that user may write.
TEST_F(CacheWisdomFile, UnwritableHomeWritesNothing) {
  const uid_t user = geteuid() == 0 ? other_user : geteuid();
  if (user != geteuid()) {
    ASSERT_EQ(chown((root / "work").c_str(), user, user), 0);
  }
  fs::permissions(root / "home", fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  const Names before = tree();
  Session s =
      run_session(root / "work",
                  {{"HOME", under("home")}, {"XDG_CACHE_HOME", {}}, {"IDL_FFTW_WISDOM", {}}}, user);
  if (s.status == 127 && user != geteuid())
    GTEST_SKIP() << "user id " << user << " may not run " << WISEFFT_MINIHOST
                 << " (a build tree in a private folder)";
  EXPECT_EQ(s.status, 0) << s.output;
  EXPECT_EQ(s.messages, (Messages{cant_read, couldnt_write})) << s.output;
  EXPECT_EQ(tree(), before);
}

}  // namespace
