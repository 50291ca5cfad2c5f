// Loading the module and IDL_Load's registration.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstring>

#include "support.h"

static int load_with_result(int host_answer) {
  minihost::set_register_result(host_answer);
  int result = 0;
  std::string error;
  EXPECT_TRUE(minihost::load_module(WISEFFT_MODULE_PATH, &result, &error)) << error;
  return result;
}

TEST(Load, RegistersBothRoutinesInOneCall) {
  load_with_result(1);
  ASSERT_EQ(minihost::registrations().size(), 1u);
  const minihost::Registration &r = minihost::registrations()[0];
  EXPECT_EQ(r.is_function, 1);
  ASSERT_EQ(r.count, 2);
  EXPECT_STREQ(r.defs[0].name, "FFTW_MAKE_PLAN");
  EXPECT_EQ(r.defs[0].min_args, 6);
  EXPECT_EQ(r.defs[0].max_args, 6);
  EXPECT_EQ(r.defs[0].flags, 0);
  EXPECT_EQ(r.defs[0].extra, nullptr);
  EXPECT_STREQ(r.defs[1].name, "FFTW_ONE");
  EXPECT_EQ(r.defs[1].min_args, 1);
  EXPECT_EQ(r.defs[1].max_args, 1);
  EXPECT_EQ(r.defs[1].flags, 0);
  EXPECT_EQ(r.defs[1].extra, nullptr);
  EXPECT_NE(r.defs[0].entry, nullptr);
  EXPECT_NE(r.defs[1].entry, nullptr);
}

class LoadResult : public ::testing::TestWithParam<int> {};
TEST_P(LoadResult, IsTheHostsAnswerUnchanged) {
  EXPECT_EQ(load_with_result(GetParam()), GetParam());
}
INSTANTIATE_TEST_SUITE_P(Answers, LoadResult, ::testing::Values(0, 1, -7, 123456));

#if defined(WISEFFT_WITHOUT_SSE2_MODULE_PATH)
// The 32-bit DLL on a processor without SSE2 (a build that finds none): no crash, no
// routines, and the host is told why.
TEST(Load, IsRefusedWithItsReasonWhereTheProcessorLacksSse2) {
  int result = 1;
  std::string error;
  ::testing::internal::CaptureStderr();
  bool opened = minihost::load_module(WISEFFT_WITHOUT_SSE2_MODULE_PATH, &result, &error);
  std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(minihost::registrations().empty());
  EXPECT_EQ(said, "% wisefft needs a processor with SSE2, and this one has none: not loaded\n");
}
#endif

TEST(Load, RoutinesAreFoundByNameInAnyCase) {
  load_with_result(1);
  for (const char *name : {"fftw_make_plan", "FFTW_Make_Plan", "fftw_one"})
    EXPECT_NE(minihost::find_routine(name), nullptr) << name;
}

TEST(Load, HostChecksArgumentCountsAgainstTheTable) {
  load_with_result(1);
  VarPtr x = dcomplex_array(test_signal(4));
  EXPECT_EQ(minihost::call("FFTW_ONE", {}).error, "Incorrect number of arguments.");
  EXPECT_EQ(minihost::call("FFTW_ONE", {x.get(), x.get()}).error, "Incorrect number of arguments.");
  EXPECT_EQ(minihost::call("FFTW_MAKE_PLAN", {x.get()}).error, "Incorrect number of arguments.");
}

// Loading and IDL_Load must not look at the environment or the file system: counting
// wrappers see every environment lookup and file open the module makes.
static int getenv_calls = 0, fopen_calls = 0;
#if !defined(_WIN32)
// The program's symbols come first, so the module's calls reach these.
#include <dlfcn.h>
extern "C" char *getenv(const char *name) {
  ++getenv_calls;
  static auto real = reinterpret_cast<char *(*)(const char *)>(dlsym(RTLD_NEXT, "getenv"));
  return real(name);
}
extern "C" FILE *fopen(const char *path, const char *mode) {
  ++fopen_calls;
  static auto real =
      reinterpret_cast<FILE *(*)(const char *, const char *)>(dlsym(RTLD_NEXT, "fopen"));
  return real(path, mode);
}
static void watch_module_calls() {}
#else
// The module's imports from the system (it reads the environment and opens files in
// UTF-16) are pointed at the wrappers, after the DLL is mapped and before the host calls
// its IDL_Load.
#include <windows.h>
static DWORD WINAPI counting_getenv(LPCWSTR name, LPWSTR buffer, DWORD size) {
  ++getenv_calls;
  return GetEnvironmentVariableW(name, buffer, size);
}
static HANDLE WINAPI counting_fopen(LPCWSTR name, DWORD access, DWORD share,
                                    LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                    HANDLE model) {
  ++fopen_calls;
  return CreateFileW(name, access, share, security, disposition, flags, model);
}

static void watch_module_calls() {
  HMODULE module = LoadLibraryA(WISEFFT_MODULE_PATH);
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(hook_system_import(module, "GetEnvironmentVariableW",
                                 reinterpret_cast<void *>(counting_getenv)));
  EXPECT_TRUE(hook_system_import(module, "CreateFileW", reinterpret_cast<void *>(counting_fopen)));
}
#endif

TEST(Load, ReadsNoEnvironmentAndOpensNoFile) {
  watch_module_calls();
  getenv_calls = fopen_calls = 0;
  load_with_result(1);
  EXPECT_EQ(getenv_calls, 0);
  EXPECT_EQ(fopen_calls, 0);
}

TEST(Load, FirstPlanIsTheFirstToReadTheEnvironment) {
  watch_module_calls();
  load_with_result(1);
  VarPtr scalar = lng(3);
  getenv_calls = fopen_calls = 0;
  // Refused by its argument checks: still nothing.
  EXPECT_FALSE(make_plan(*lng(4), *lng(-1), *scalar, *lng(1), *scalar, *lng(1)).ok());
  EXPECT_EQ(getenv_calls + fopen_calls, 0);
  set_env("IDL_FFTW_WISDOM",
          (fs::temp_directory_path() / "wisefft-no-such-dir" / "w.dat").string());
  getenv_calls = fopen_calls = 0;
  CallResult r = make_plan(0, -1);  // refused by the library, but past the checks
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_GT(getenv_calls, 0);
  EXPECT_GT(fopen_calls, 0);
}
