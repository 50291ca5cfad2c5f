// Shared helpers for the tests: the loaded module, values, a private wisdom file.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_SUPPORT_H
#define WISEFFT_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "env.h"
#include "minihost.h"
#include "test_outcome.h"
#include "wisdom_entries.h"

namespace fs = std::filesystem;
using cdouble = std::complex<double>;
using minihost::CallResult;
using minihost::VarPtr;

// Loads the module under test into this process once; fails the test if it cannot.
void load_module();

// The library's wisdom text with no wisdom in it, e.g. "(FFTW-2.1.5)", and its token.
std::string empty_wisdom();
std::string wisdom_token();

// Text of a file ("" if it cannot be read) and writing one.
std::string read_file(const fs::path &p);
void write_file(const fs::path &p, const std::string &text);

// A fresh directory for one test, removed afterwards, with IDL_FFTW_WISDOM pointing at
// wisdom.dat inside it (not created). Start from seeded wisdom with use_seed().
class WisdomTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void use_seed();  // copies the suite's pre-measured wisdom into the wisdom file
  fs::path dir, wisdom;
};

// Values.
VarPtr lng(int32_t x);
VarPtr str(const std::string &s);
VarPtr dcomplex_array(const std::vector<cdouble> &values);
VarPtr array_of(minihost::TypeCode t, const std::vector<cdouble> &values);
std::vector<cdouble> elements(const minihost::Variable &v);
std::vector<cdouble> test_signal(size_t n);  // a fixed, irregular complex signal

// Calls of the two routines with the given arguments.
CallResult make_plan(minihost::Variable &n, minihost::Variable &dir, minihost::Variable &in,
                     minihost::Variable &istride, minihost::Variable &out,
                     minihost::Variable &ostride);
// A plan for n and dir with stride-1 double-complex sample arrays of length n.
CallResult make_plan(int32_t n, int32_t dir, int32_t istride = 1, int32_t ostride = 1);
CallResult apply_plan(minihost::Variable &x);

std::vector<std::string> message_texts(const CallResult &r);

// `wisdom` with entries for n = 1 at input strides 2 to last_istride added, copied from
// its stride-1 entries of that length: as many distinct keys as wanted, all planned from
// wisdom without measuring. An entry's nine numbers are n, flags, direction, vector size,
// istride, ostride, type, signature and recursion kind.
std::string with_length_one_strides(const std::string &wisdom, int32_t last_istride);

// The transform by its definition: sum_j x[j] exp(dir 2 pi i j k / n).
std::vector<cdouble> reference_dft(const std::vector<cdouble> &x, int dir);
double max_abs_diff(const std::vector<cdouble> &a, const std::vector<cdouble> &b);
// The largest magnitude of an element: for errors relative to a transform's scale.
double largest_abs(const std::vector<cdouble> &a);

// Runs one disabled case of this test program in a child process, its output shown as
// this test's: 0 when the case ran and passed, skipped_status (test_outcome.h) when it
// skipped, else the child's exit status, or -1 when it ran no case or could not start.
int run_child_case(const std::string &name);

// Threads of this process now; -1 where that cannot be told.
int thread_count();

// Bytes this process holds from its heaps now (on Windows from every heap of the process:
// the module's C runtime may keep its own); nullopt where that cannot be told.
std::optional<size_t> heap_in_use();

// The test builds' allocation faults (WISEFFT_FAIL_ALLOCATIONS): "first[,count]" fails
// those allocation attempts of each call.
inline void fail_allocations(const std::string &setting) {
  set_env("WISEFFT_FAIL_ALLOCATIONS", setting);
}
inline void no_faults() { unset_env("WISEFFT_FAIL_ALLOCATIONS"); }
// This test program, as it was started.
const std::string &test_program_path();

#if defined(_WIN32)
// Points the module's import of the system's (KERNEL32's) function `name` at `hook`.
bool hook_system_import(void *module, const char *name, void *hook);
#endif

#endif
