// A host process that already holds FFTW 3 with global visibility when it loads the
// module. FFTW 3 exports many of FFTW 2's names (fftw_import_wisdom, fftw_free, ...);
// a module that let the dynamic linker resolve them would get FFTW 3's functions, write
// FFTW 3 wisdom into the file and crash the next session that reads it. The module
// carries FFTW 2 inside, bound at link time, so none of this may happen.
//
// Each session is a child process of the test (this program again, in session mode),
// so that the wisdom file crosses a process boundary as it does between host sessions.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <dlfcn.h>
#include <fftw.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "minihost.h"
#include "test_outcome.h"

namespace {

namespace fs = std::filesystem;
using minihost::CallResult;
using minihost::DComplex;
using minihost::Long;

const char session_variable[] = "WISEFFT_FFTW3_SESSION";

// The format token of FFTW 2's wisdom ("FFTW-" and the version), from the FFTW 2 this
// program is linked with, not from the module: the export of empty wisdom is "(TOKEN)".
std::string fftw2_wisdom_token() {
  char *text = fftw_export_wisdom_to_string();
  std::string empty = text ? text : "";
  fftw_free(text);
  if (empty.size() < 3 || empty.front() != '(' || empty.back() != ')') return "";
  return empty.substr(1, empty.size() - 2);
}

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool has_message(const CallResult &r, const std::string &text) {
  for (const auto &m : r.messages)
    if (m.text == text) return true;
  return false;
}

std::vector<std::complex<double>> naive_dft(const std::vector<std::complex<double>> &x, int dir) {
  const double pi = std::acos(-1.0);
  size_t n = x.size();
  std::vector<std::complex<double>> y(n);
  for (size_t j = 0; j < n; ++j)
    for (size_t k = 0; k < n; ++k)
      y[j] += x[k] * std::polar(1.0, dir * 2 * pi * double(j * k % n) / double(n));
  return y;
}

// Loads FFTW 3 as a host that links it would, and checks that the process's global
// names for the functions the module uses really are FFTW 3's: the trap is set.
void hold_fftw3_globally() {
  void *fftw3 = dlopen("libfftw3.so.3", RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(fftw3, nullptr) << dlerror();
  for (const char *name : {"fftw_import_wisdom", "fftw_export_wisdom_to_string",
                           "fftw_export_wisdom_to_file", "fftw_destroy_plan", "fftw_free"}) {
    void *global = dlsym(RTLD_DEFAULT, name);
    ASSERT_NE(global, nullptr) << name << " is not in the process's global scope";
    Dl_info where{};
    ASSERT_NE(dladdr(global, &where), 0) << name;
    EXPECT_NE(std::strstr(where.dli_fname, "libfftw3"), nullptr)
        << "the global " << name << " comes from " << where.dli_fname << ", not FFTW 3";
  }
  auto fftw3_export = reinterpret_cast<char *(*)()>(dlsym(fftw3, "fftw_export_wisdom_to_string"));
  ASSERT_NE(fftw3_export, nullptr);
  char *fftw3_text = fftw3_export();
  EXPECT_EQ(std::string(fftw3_text).rfind("(fftw-3", 0), 0u) << fftw3_text;
  free(fftw3_text);
}

void load_module_after_fftw3() {
  hold_fftw3_globally();
  int load_result = 0;
  std::string error;
  ASSERT_TRUE(minihost::load_module(WISEFFT_MODULE_PATH, &load_result, &error)) << error;
  ASSERT_EQ(minihost::registrations().size(), 1u);
}

const int plan_length = 8;

// Plans length 8 forward, checks the wisdom text's format and runs transforms.
void plan_and_transform(const std::string &token, CallResult &plan) {
  auto n = minihost::make_scalar(Long, plan_length);
  auto dir = minihost::make_scalar(Long, -1);
  auto one = minihost::make_scalar(Long, 1);
  auto in = minihost::make_array(DComplex, {plan_length});
  auto out = minihost::make_array(DComplex, {plan_length});
  plan = minihost::call("FFTW_MAKE_PLAN",
                        {n.get(), dir.get(), in.get(), one.get(), out.get(), one.get()});
  ASSERT_TRUE(plan.ok()) << plan.error;
  std::string wisdom = minihost::format_value(*plan.value);
  EXPECT_EQ(wisdom.rfind("(" + token + " ", 0), 0u) << "not FFTW 2 wisdom: " << wisdom;
  EXPECT_NE(wisdom.rfind("(fftw-3", 0), 0u) << wisdom;

  const std::vector<std::vector<std::complex<double>>> inputs = {
      {1, 0, 0, 0, 0, 0, 0, 0},
      {1, 1, 1, 1, 1, 1, 1, 1},
      {{1, -2}, {0.5, 3}, {-4, 0.25}, {2, 2}, {0, -1}, {7, 0}, {-0.5, -0.5}, {3, 1}},
  };
  for (const auto &values : inputs) {
    auto x = minihost::make_array(DComplex, {plan_length});
    for (size_t i = 0; i < values.size(); ++i) minihost::set_element(*x, i, values[i]);
    CallResult y = minihost::call("FFTW_ONE", {x.get()});
    EXPECT_TRUE(y.ok()) << y.error;
    if (!y.ok()) continue;
    std::vector<std::complex<double>> want = naive_dft(values, -1);
    ASSERT_EQ(minihost::element_count(*y.value), want.size());
    for (size_t j = 0; j < want.size(); ++j)
      EXPECT_LT(std::abs(minihost::get_element(*y.value, j) - want[j]), 1e-12)
          << "element " << j << " of the transform of input " << (&values - inputs.data());
  }
}

// The child processes' cases. Outside a session they would use whatever wisdom file the
// environment names, so they refuse to run there.
#define REQUIRE_SESSION() \
  if (!getenv(session_variable)) GTEST_SKIP() << "runs only as a child of Fftw3HostProcess"

TEST(Fftw3Session, First) {
  REQUIRE_SESSION();
  std::string token = fftw2_wisdom_token();
  ASSERT_EQ(token.rfind("FFTW-2", 0), 0u) << token;
  load_module_after_fftw3();
  CallResult plan;
  plan_and_transform(token, plan);
  EXPECT_TRUE(has_message(plan, "Can't read wisdom file."));
  EXPECT_TRUE(has_message(plan, "Wrote wisdom to file"));
}

TEST(Fftw3Session, Second) {
  REQUIRE_SESSION();
  std::string token = fftw2_wisdom_token();
  load_module_after_fftw3();
  CallResult plan;
  plan_and_transform(token, plan);
  EXPECT_TRUE(has_message(plan, "Imported wisdom from file."));
  EXPECT_FALSE(has_message(plan, "Bad wisdom data?"));
  EXPECT_FALSE(has_message(plan, "Wrote wisdom to file")) << "the file's wisdom did not cover it";
}

// Runs this program again as one session; returns a description of how it ended.
std::string run_session(const std::string &name) {
  std::string self = fs::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=Fftw3Session." + name;
  pid_t child = fork();
  if (child == 0) {
    setenv(session_variable, name.c_str(), 1);
    execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (child < 0) return "fork failed";
  int status = 0;
  if (waitpid(child, &status, 0) != child) return "waitpid failed";
  if (WIFSIGNALED(status)) return "crashed with signal " + std::to_string(WTERMSIG(status));
  if (!WIFEXITED(status)) return "ended abnormally";
  if (WEXITSTATUS(status) != 0) return "failed, exit status " + std::to_string(WEXITSTATUS(status));
  return "passed";
}

TEST(Fftw3HostProcess, WisdomFileRoundTripsBetweenTwoSessions) {
  std::string token = fftw2_wisdom_token();
  ASSERT_EQ(token.rfind("FFTW-2", 0), 0u) << token;
  std::string dir_template = (fs::temp_directory_path() / "wisefft-fftw3-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
  fs::path dir = dir_template, file = dir / "wisdom.dat";
  setenv("IDL_FFTW_WISDOM", file.c_str(), 1);

  EXPECT_EQ(run_session("First"), "passed");
  std::string written = read_file(file);
  EXPECT_EQ(written.rfind("(" + token + " ", 0), 0u) << "not FFTW 2 wisdom: " << written;

  EXPECT_EQ(run_session("Second"), "passed");
  EXPECT_EQ(read_file(file), written) << "the second session changed the file";

  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The session cases run only when asked for by name: neither listed nor run by default.
  if (GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, "-Fftw3Session.*");
  return test_outcome(RUN_ALL_TESTS());
}
