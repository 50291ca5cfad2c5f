// The wisdom file under names in any script, and while another program holds it open. The
// variable is set as a user would set it: in the process environment (on Windows in
// UTF-16), which every session started afterwards inherits.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstdlib>
#include <sstream>

#include "processes.h"
#include "wisdom_support.h"

#if defined(_WIN32)
#include <windows.h>
#endif

static const char *const variable = "IDL_FFTW_WISDOM";
static const char *const holder_share_variable = "WISEFFT_TEST_HOLDER_SHARE";

// The variable as a user sets it: on Windows straight into the process environment, in
// UTF-16, past the C runtime and its code page.
static void set_wisdom_name(const fs::path &p) {
#if defined(_WIN32)
  ASSERT_TRUE(SetEnvironmentVariableW(L"IDL_FFTW_WISDOM", p.c_str()));
#else
  set_env(variable, p.string());
#endif
}

// The wisdom file's name as the sessions see it.
static fs::path wisdom_name() {
#if defined(_WIN32)
  wchar_t buf[32768];
  DWORD n = GetEnvironmentVariableW(L"IDL_FFTW_WISDOM", buf, 32768);
  return fs::path(std::wstring(buf, n < 32768 ? n : 0));
#else
  const char *name = std::getenv(variable);
  return name ? fs::path(name) : fs::path();
#endif
}

// The names in a folder, in UTF-8, and whether each is a folder. On Windows in the
// \\?\ form, since the C++ library's own listing cannot reach a folder past the classic length.
static std::vector<std::pair<std::string, bool>> entries_of(const fs::path &folder) {
  std::vector<std::pair<std::string, bool>> entries;
#if defined(_WIN32)
  std::wstring pattern = L"\\\\?\\" + fs::absolute(folder).make_preferred().native() + L"\\*";
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return entries;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.emplace_back(fs::path(name).u8string(),
                           (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(h, &found));
  FindClose(h);
#else
  for (const auto &e : fs::directory_iterator(folder))
    entries.emplace_back(e.path().filename().u8string(), e.is_directory());
#endif
  return entries;
}

static std::set<std::string> beside(const fs::path &file) {
  std::set<std::string> names;
  for (const auto &e : entries_of(file.parent_path())) names.insert(e.first);
  return names;
}

// Every name under a folder, as paths below it.
static std::set<std::string> tree_of(const fs::path &folder, const std::string &at = "") {
  std::set<std::string> names;
  for (const auto &e : entries_of(folder)) {
    names.insert(at + e.first);
    if (e.second) names.merge(tree_of(folder / fs::u8path(e.first), at + e.first + "/"));
  }
  return names;
}

// A session: one plan, its messages and returned text told to the parent.
TEST(NamesChild, DISABLED_Plans) {
  load_module();
  const char *n = std::getenv("WISEFFT_TEST_N");
  CallResult r = make_plan(n ? std::atoi(n) : 2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  for (const std::string &m : message_texts(r)) tell_parent("message: " + m);
  tell_parent("text: " + text_of(r));
}

struct Session {
  Messages messages;
  std::string text;
};

static Session run_session(int n) {
  set_env("WISEFFT_TEST_N", std::to_string(n));
  StartBarrier barrier;
  Child child("NamesChild.DISABLED_Plans", barrier);
  barrier.release();
  EXPECT_EQ(child.wait(), 0) << child.output();
  Session s;
  std::istringstream lines(child.output());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("message: ", 0) == 0) s.messages.push_back(line.substr(9));
    if (line.rfind("text: ", 0) == 0) s.text = line.substr(6);
  }
  return s;
}

struct NameCase {
  const char *label;
  const char *folder;  // UTF-8, below the test's folder; made unless missing
  const char *file;
  bool missing;  // the folder does not exist
};

class WisdomFileName : public WisdomTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(WisdomFileName, IsWrittenAndReadUnderExactlyThatName) {
  const NameCase &c = GetParam();
  fs::path folder = dir / fs::u8path(c.folder);
  fs::path file = folder / fs::u8path(c.file);
  if (!c.missing) fs::create_directories(folder);
  set_wisdom_name(file);
  std::string name = file.filename().u8string();

  Session first = run_session(2);
  Session second = run_session(2);
  if (c.missing) {
    EXPECT_EQ(first.messages, (Messages{cant_read, couldnt_write}));
    EXPECT_EQ(second.messages, (Messages{cant_read, couldnt_write}));
    EXPECT_TRUE(tree_of(dir).empty()) << "nothing is made anywhere";
    return;
  }
  EXPECT_EQ(first.messages, (Messages{cant_read, wrote}));
  EXPECT_EQ(second.messages, (Messages{imported}));
  EXPECT_NE(first.text.find(entry_of(2, 1, 1)), std::string::npos) << first.text;
  EXPECT_EQ(read_file(file), first.text);
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(beside(file), (std::set<std::string>{name, name + ".lock"}));

  // A writer stopped half-way shows its new text's name beside the file; the next
  // writer removes it.
  StartBarrier input;
  Child writer("SharingChild.DISABLED_StopsWhileWriting", input);
  ASSERT_TRUE(writer.wait_for_line("writing")) << writer.output();
  std::set<std::string> names = beside(file);
  writer.kill();
  writer.wait();
  names.erase(name);
  names.erase(name + ".lock");
  EXPECT_EQ(names.erase(name + ".writing"), 1u) << "the writer's mark";
  ASSERT_EQ(names.size(), 1u);
  const std::string temp = *names.begin();
  EXPECT_EQ(temp.rfind(name + ".wisefft-", 0), 0u) << temp;
  EXPECT_EQ(temp.size(), name.size() + std::string(".wisefft-XXXXXXXXXXXX.tmp").size()) << temp;
  EXPECT_EQ(read_file(file), first.text);

  Session third = run_session(4);
  EXPECT_EQ(third.messages, (Messages{imported, wrote}));
  EXPECT_EQ(read_file(file), third.text);
  EXPECT_EQ(beside(file), (std::set<std::string>{name, name + ".lock"}));
  // Nothing under any other name, anywhere: no shortened or altered copy.
  std::set<std::string> expected;
  for (fs::path p = folder; p != dir; p = p.parent_path())
    expected.insert(p.lexically_relative(dir).generic_u8string());
  std::string at = folder.lexically_relative(dir).generic_u8string() + "/";
  expected.insert({at + name, at + name + ".lock"});
  EXPECT_EQ(tree_of(dir), expected);
}

// Folders of 100 characters, three deep: the file's full name is beyond 300 characters,
// past the classic limit of 260.
#define HUNDRED "a123456789b123456789c123456789d123456789e123456789"
#define LONG_FOLDER HUNDRED HUNDRED "/" HUNDRED HUNDRED "/" HUNDRED HUNDRED

INSTANTIATE_TEST_SUITE_P(
    Names, WisdomFileName,
    ::testing::Values(NameCase{"chinese", "张伟", "idl_fftw_wisdom.dat", false},
                      NameCase{"greek", "Ελλάδα", "σοφία.dat", false},
                      NameCase{"cyrillic", "Пользователь", "мудрость.dat", false},
                      NameCase{"accented_latin", "José", "señal.dat", false},
                      NameCase{"spaces", "My Documents", "my wisdom.dat", false},
                      NameCase{"very_long", LONG_FOLDER, "идея.dat", false},
                      NameCase{"folder_missing", "张伟/nowhere", "w.dat", true}),
    [](const ::testing::TestParamInfo<NameCase> &i) { return std::string(i.param.label); });

#if defined(_WIN32)
// A name that UTF-16 can hold but no exact conversion can: never used altered (as a
// replacement character, or the code page's '?').
TEST_F(WisdomTest, NameWithAnUnpairedSurrogateIsNeverUsedAltered) {
  std::wstring name = dir.native() + L"\\w\xD800.dat";
  ASSERT_TRUE(SetEnvironmentVariableW(L"IDL_FFTW_WISDOM", name.c_str()));
  Session first = run_session(2);
  EXPECT_EQ(first.messages, (Messages{cant_read, couldnt_write}));
  EXPECT_TRUE(tree_of(dir).empty());
}

// Every name the module gives the system to open or move to.
static std::vector<std::wstring> names_given;
static HANDLE WINAPI recording_create_file(LPCWSTR name, DWORD access, DWORD share,
                                           LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                           DWORD flags, HANDLE model) {
  names_given.push_back(name);
  return CreateFileW(name, access, share, security, disposition, flags, model);
}
static BOOL WINAPI recording_move_file(LPCWSTR from, LPCWSTR to, DWORD flags) {
  names_given.push_back(from);
  names_given.push_back(to);
  return MoveFileExW(from, to, flags);
}

struct SystemNameCase {
  const char *label;
  bool long_name;
};

class NameGivenToTheSystem : public WisdomTest,
                             public ::testing::WithParamInterface<SystemNameCase> {};

// Wine takes names past the classic limit in either form, so what the module hands the
// system is checked here: a long name in the \\?\ form of its full name (folder
// joined, "." and ".." applied, separators made backslashes), a short one as it is.
TEST_P(NameGivenToTheSystem, IsTheLiteralFullNameOnlyWhenLong) {
  const SystemNameCase &c = GetParam();
  std::wstring folder = dir.native() + L"\\" + std::wstring(c.long_name ? 120 : 8, L'λ');
  fs::create_directories(fs::path(folder) / L"x" / L"y");
  std::wstring given = folder + L"/x/./y/../..\\" + std::wstring(c.long_name ? 100 : 8, L'φ');
  std::wstring full = folder + L"\\" + std::wstring(c.long_name ? 100 : 8, L'φ');
  ASSERT_TRUE(SetEnvironmentVariableW(L"IDL_FFTW_WISDOM", given.c_str()));
  HMODULE module = LoadLibraryA(WISEFFT_MODULE_PATH);
  ASSERT_TRUE(
      hook_system_import(module, "CreateFileW", reinterpret_cast<void *>(recording_create_file)));
  ASSERT_TRUE(
      hook_system_import(module, "MoveFileExW", reinterpret_cast<void *>(recording_move_file)));
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, wrote}));
  std::wstring expected = c.long_name ? L"\\\\?\\" + full : given;
  ASSERT_FALSE(names_given.empty());
  for (const std::wstring &name : names_given)
    EXPECT_EQ(name.compare(0, expected.size(), expected), 0) << fs::path(name).u8string();
  std::string name = fs::path(full).filename().u8string();
  EXPECT_EQ(beside(full), (std::set<std::string>{"x", name, name + ".lock"}));
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Lengths, NameGivenToTheSystem,
                         ::testing::Values(SystemNameCase{"short", false},
                                           SystemNameCase{"long", true}),
                         [](const ::testing::TestParamInfo<SystemNameCase> &i) {
                           return std::string(i.param.label);
                         });

// The variable as Wine hands it on from the Unix environment, where it is UTF-8, run by
// tests/CMakeLists.txt with IDL_FFTW_WISDOM naming ...\Ελλάδα\σοφία.dat there.
TEST(WineEnvironment, DISABLED_NameInGreek) {
  fs::path file = wisdom_name();
  ASSERT_EQ(file.filename().u8string(), "σοφία.dat");
  ASSERT_EQ(file.parent_path().filename().u8string(), "Ελλάδα");
  std::error_code ec;
  fs::remove_all(file.parent_path(), ec);
  fs::create_directories(file.parent_path());
  load_module();
  CallResult r = make_plan(2, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{cant_read, wrote}));
  EXPECT_EQ(read_file(file), text_of(r));
  EXPECT_EQ(beside(file), (std::set<std::string>{"σοφία.dat", "σοφία.dat.lock"}));
  fs::remove_all(file.parent_path(), ec);
}

// What the host does to its own environment during the session is seen at the next
// lookup, whichever way it does it.
struct EnvironmentChange {
  const char *label;
  const char *folder;
  void (*set)(const fs::path &);
};

class HostChangesTheVariable : public WisdomTest,
                               public ::testing::WithParamInterface<EnvironmentChange> {};

TEST_P(HostChangesTheVariable, SeenAtTheNextWrite) {
  const EnvironmentChange &c = GetParam();
  CallResult first = make_plan(0, -1);  // reads (fails) and writes the first name
  EXPECT_EQ(message_texts(first), (Messages{cant_read, wrote}));
  fs::path folder = dir / fs::u8path(c.folder);
  fs::create_directory(folder);
  fs::path other = folder / "other.dat";
  c.set(other);
  CallResult second = make_plan(2, 1);
  EXPECT_EQ(message_texts(second), (Messages{wrote}));
  EXPECT_EQ(read_file(other), text_of(second));
  EXPECT_EQ(read_file(wisdom), empty_wisdom());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, HostChangesTheVariable,
    ::testing::Values(
        EnvironmentChange{
            "SetEnvironmentVariableW", "Ελλάδα",
            [](const fs::path &p) { SetEnvironmentVariableW(L"IDL_FFTW_WISDOM", p.c_str()); }},
        EnvironmentChange{"wputenv", "张伟",
                          [](const fs::path &p) { _wputenv_s(L"IDL_FFTW_WISDOM", p.c_str()); }},
        EnvironmentChange{"putenv", "plain",
                          [](const fs::path &p) { _putenv_s(variable, p.string().c_str()); }}),
    [](const ::testing::TestParamInfo<EnvironmentChange> &i) {
      return std::string(i.param.label);
    });
#endif

// Another program holding the wisdom file open, as the C runtime's fopen(name, "r") does
// (sharing reading and writing, not deletion), or sharing reading only.
TEST(HolderChild, DISABLED_HoldsTheFileOpen) {
  const char *share = std::getenv(holder_share_variable);
  ASSERT_NE(share, nullptr);
#if defined(_WIN32)
  HANDLE h = INVALID_HANDLE_VALUE;
  FILE *f = nullptr;
  if (std::string(share) == "read")
    h = CreateFileW(wisdom_name().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  else
    f = _wfopen(wisdom_name().c_str(), L"r");
  ASSERT_TRUE(f || h != INVALID_HANDLE_VALUE);
#else
  FILE *f = std::fopen(wisdom_name().c_str(), "r");
  ASSERT_NE(f, nullptr);
#endif
  tell_parent("holding");
  wait_for_start();
  if (f) std::fclose(f);
#if defined(_WIN32)
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
#endif
}

struct HolderCase {
  const char *label;
  const char *share;
  bool written;
};

class HeldWisdomFile : public WisdomTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(HeldWisdomFile, IsWrittenWhereTheHolderAllows) {
  const HolderCase &c = GetParam();
#if !defined(_WIN32)
  if (!c.written) GTEST_SKIP() << "share modes are a Windows concern";
#endif
  fs::path folder = dir / fs::u8path("Ελλάδα");
  fs::create_directory(folder);
  fs::path file = folder / fs::u8path("σοφία.dat");
  write_file(file, read_file(WISEFFT_SEED_WISDOM));
  set_wisdom_name(file);
  std::string before = read_file(file);
  set_env(holder_share_variable, c.share);
  StartBarrier input;
  Child holder("HolderChild.DISABLED_HoldsTheFileOpen", input);
  ASSERT_TRUE(holder.wait_for_line("holding")) << holder.output();

  CallResult r = make_plan(3, -1, 5, 7);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(message_texts(r), (Messages{imported, c.written ? wrote : couldnt_write}));
  EXPECT_EQ(read_file(file), c.written ? text_of(r) : before);
  std::string name = file.filename().u8string();
  EXPECT_EQ(beside(file), (std::set<std::string>{name, name + ".lock"}));
  input.release();
  EXPECT_EQ(holder.wait(), 0) << holder.output();
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldWisdomFile,
                         ::testing::Values(HolderCase{"fopen_read", "fopen", true},
                                           HolderCase{"sharing_reading_only", "read", false}),
                         [](const ::testing::TestParamInfo<HolderCase> &i) {
                           return std::string(i.param.label);
                         });
