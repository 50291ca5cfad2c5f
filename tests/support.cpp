// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "support.h"

#include <fftw.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
// Windows spells the call _getpid; with this, SetUp uses one name on both platforms.
#define getpid _getpid
#else
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Set once in main and read by run_child_case to start the same program again. It is argv[0] as
// given, so a relative path holds only while the working directory stays the same.
static std::string test_program;

int main(int argc, char **argv) {
  test_program = argv[0];
  ::testing::InitGoogleTest(&argc, argv);
  // Through test_outcome a run that matched no case fails and one that only skipped gives 77;
  // run_child_case passes such a status on from a child.
  return test_outcome(RUN_ALL_TESTS());
}

void load_module() {
  static bool loaded = false;
  if (loaded) return;
  int result = 0;
  std::string error;
  // A failed assertion returns from here with loaded still false, so the next caller tries again.
  ASSERT_TRUE(minihost::load_module(WISEFFT_MODULE_PATH, &result, &error)) << error;
  loaded = true;
}

// The test's own copy of the library, separate from the module's hidden one.
std::string empty_wisdom() {
  // Drops whatever wisdom this copy of the library has gathered, so call it before an import that
  // must last, not after.
  fftw_forget_wisdom();
  char *text = fftw_export_wisdom_to_string();
  std::string s = text;
  fftw_free(text);
  return s;
}

std::string wisdom_token() {
  std::string e = empty_wisdom();
  // Takes off the outer parentheses: "(FFTW-2.1.5)" has 12 characters, and the 10 from index 1 are
  // "FFTW-2.1.5".
  return e.substr(1, e.size() - 2);
}

std::string read_file(const fs::path &p) {
  // Binary mode keeps line ends as they are on Windows. A file that cannot be opened inserts
  // nothing, which gives the empty string use_seed checks for.
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const fs::path &p, const std::string &text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

void WisdomTest::SetUp() {
  // Process id and random number together keep test programs running at the same time out of each
  // other's directories.
  std::random_device rd;
  dir = fs::temp_directory_path() /
        ("wisefft-" + std::to_string(getpid()) + "-" + std::to_string(rd() % 1000000));
  fs::create_directories(dir);
  wisdom = dir / "wisdom.dat";
  // Set before load_module, so that anything run while the module loads already sees this test's
  // path. In later tests the module is loaded already and only the variable changes.
  set_env("IDL_FFTW_WISDOM", wisdom.string());
  load_module();
}

void WisdomTest::TearDown() {
  // With an error code, a file that cannot be deleted does not throw out of the teardown.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void WisdomTest::use_seed() {
  std::string seed = read_file(WISEFFT_SEED_WISDOM);
  // Ends only use_seed, not the test that called it.
  ASSERT_FALSE(seed.empty()) << "no seeded wisdom at " << WISEFFT_SEED_WISDOM;
  write_file(wisdom, seed);
}

VarPtr lng(int32_t x) { return minihost::make_scalar(minihost::Long, x); }
VarPtr str(const std::string &s) { return minihost::make_string(s); }

VarPtr array_of(minihost::TypeCode t, const std::vector<cdouble> &values) {
  VarPtr v = minihost::make_array(t, {int64_t(values.size())});
  for (size_t i = 0; i < values.size(); ++i) minihost::set_element(*v, i, values[i]);
  return v;
}

VarPtr dcomplex_array(const std::vector<cdouble> &values) {
  return array_of(minihost::DComplex, values);
}

std::vector<cdouble> elements(const minihost::Variable &v) {
  std::vector<cdouble> out;
  for (size_t i = 0; i < minihost::element_count(v); ++i)
    out.push_back(minihost::get_element(v, i));
  return out;
}

std::vector<cdouble> test_signal(size_t n) {
  std::vector<cdouble> x(n);
  // The ramp and the two unrelated frequencies leave no symmetry that could hide a wrong direction
  // or order. x[0] is (1, -0.5).
  for (size_t j = 0; j < n; ++j) x[j] = {std::cos(0.7 * j) + 0.25 * j, std::sin(1.3 * j) - 0.5};
  return x;
}

CallResult make_plan(minihost::Variable &n, minihost::Variable &dir, minihost::Variable &in,
                     minihost::Variable &istride, minihost::Variable &out,
                     minihost::Variable &ostride) {
  return minihost::call("FFTW_MAKE_PLAN", {&n, &dir, &in, &istride, &out, &ostride});
}

CallResult make_plan(int32_t n, int32_t dir, int32_t istride, int32_t ostride) {
  // A length of zero or less still gets one-element arrays, so the routine sees the bad n itself.
  size_t len = n > 0 ? size_t(n) : 1;
  // n elements at a stride span (n - 1) * stride + 1: 8 at stride 3 need 22. Strides below 1 count
  // as 1 for the size only; the call gets them unchanged.
  VarPtr in = dcomplex_array(std::vector<cdouble>(size_t(len - 1) * std::max(istride, 1) + 1));
  VarPtr out = dcomplex_array(std::vector<cdouble>(size_t(len - 1) * std::max(ostride, 1) + 1));
  return make_plan(*lng(n), *lng(dir), *in, *lng(istride), *out, *lng(ostride));
}

CallResult apply_plan(minihost::Variable &x) { return minihost::call("FFTW_ONE", {&x}); }

std::vector<std::string> message_texts(const CallResult &r) {
  std::vector<std::string> texts;
  for (const auto &m : r.messages) texts.push_back(m.text);
  return texts;
}

std::string with_length_one_strides(const std::string &wisdom, int32_t last_istride) {
  std::string added;
  for (const std::string &entry : wisdom_entries(wisdom)) {
    std::istringstream numbers(entry.substr(1, entry.size() - 2));
    // Kept as text, so the eight numbers that do not change are copied exactly.
    std::vector<std::string> f(9);
    for (std::string &x : f) numbers >> x;
    if (f[0] != "1" || f[4] != "1" || f[5] != "1") continue;
    // Stride 1 is there already. With last_istride 4 each matching entry gives three more, and
    // with 1 none.
    for (int32_t s = 2; s <= last_istride; ++s) {
      f[4] = std::to_string(s);
      std::string e = " (";
      for (size_t i = 0; i < f.size(); ++i) e += (i ? " " : "") + f[i];
      added += e + ")";
    }
  }
  // The last parenthesis closes the whole text, so the new entries go in just before it. The text
  // must have one, or substr throws.
  size_t close = wisdom.rfind(')');
  return wisdom.substr(0, close) + added + wisdom.substr(close);
}

std::vector<cdouble> reference_dft(const std::vector<cdouble> &x, int dir) {
  size_t n = x.size();
  std::vector<cdouble> y(n);
  const double pi = std::acos(-1.0);
  // The exponential repeats every n steps of j * k, so the remainder keeps the angle within one
  // turn and its rounding small: for n = 8, j = k = 7 gives 49 % 8 = 1. The sum is not divided by
  // n in either direction.
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      y[k] += x[j] * std::polar(1.0, dir * 2 * pi * double((j * k) % n) / double(n));
  return y;
}

double largest_abs(const std::vector<cdouble> &a) {
  double m = 0;
  for (cdouble x : a) m = std::max(m, std::abs(x));
  return m;
}

double max_abs_diff(const std::vector<cdouble> &a, const std::vector<cdouble> &b) {
  // Different lengths give infinity, which fails every finite tolerance.
  if (a.size() != b.size()) return INFINITY;
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

int run_child_case(const std::string &name) {
  std::string command =
      "\"" + test_program + "\" --gtest_also_run_disabled_tests --gtest_filter=" + name + " 2>&1";
#if defined(_WIN32)
  command = "\"" + command + "\"";  // cmd.exe strips one pair of quotes
  auto *open_pipe = _popen;
  auto *close_pipe = _pclose;
#else
  auto *open_pipe = popen;
  auto *close_pipe = pclose;
#endif
  std::fflush(nullptr);
  FILE *child = open_pipe(command.c_str(), "r");
  if (!child) return -1;
  std::string out;
  char buffer[4096];
  // Reads to the end of the output before closing, so the child never waits on a full pipe.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, child)) > 0;) {
    out.append(buffer, got);
    std::fwrite(buffer, 1, got, stdout);  // the child's account, in this test's output
  }
  int status = close_pipe(child);
#if !defined(_WIN32)
  // pclose returns a wait status with the exit code packed inside; unpacked, it compares with
  // skipped_status. A child that did not exit normally gives -1.
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  // The child's own summary says whether the case ran: a renamed case runs nothing.
  if (status == 0 && out.find("[  PASSED  ] 1 test.") == std::string::npos)
    return out.find("[  SKIPPED ] 1 test") != std::string::npos ? skipped_status : -1;
  return status;
}

const std::string &test_program_path() { return test_program; }

#if defined(_WIN32)
bool hook_system_import(void *module, const char *name, void *hook) {
  auto *base = reinterpret_cast<unsigned char *>(module);
  // A module handle is the address the image is loaded at, and the offsets in its headers count
  // from there.
  auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(
      base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto *dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
       dll->Name; ++dll) {
    if (_stricmp(reinterpret_cast<char *>(base + dll->Name), "kernel32.dll") != 0) continue;
    // Two parallel arrays: the loader has overwritten the slots with function addresses, while the
    // names stay readable. The name's position finds the slot.
    auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->OriginalFirstThunk);
    auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal has no name to compare.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto *by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char *>(by_name->Name), name) != 0) continue;
      DWORD old;
      // The import table may be read-only once loaded, so its page is made writable for the one
      // store and then gets its old protection back.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(hook);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return true;
    }
  }
  // Not imported by name from KERNEL32.
  return false;
}
#endif

// Threads of this process now; -1 where that cannot be told.
int thread_count() {
#if defined(_WIN32)
  // The snapshot holds the threads of the whole system, hence the owner check below.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry;
  // Thread32First fails unless the size is set first.
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
#else
  int count = 0;
  // Linux lists one directory here for each thread of the process.
  for (const auto &task : fs::directory_iterator("/proc/self/task")) {
    (void)task;
    ++count;
  }
  return count;
#endif
}

std::optional<size_t> heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return std::nullopt;  // AddressSanitizer's allocator keeps its own books
#elif defined(_WIN32)
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  // With more heaps than the array holds, the call returns their number without a usable list.
  if (count == 0 || count > 256) return std::nullopt;
  size_t total = 0;
  for (DWORD i = 0; i < count; ++i) {
    // Keeps other threads from changing the heap during the walk.
    if (!HeapLock(heaps[i])) return std::nullopt;
    PROCESS_HEAP_ENTRY entry;
    // A null pointer starts the walk at the heap's first entry.
    entry.lpData = nullptr;
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
#elif defined(__GLIBC__)
  // Blocks in the arenas, and those mapped alone. Under valgrind, whose allocator keeps no
  // such books, glibc's count nothing.
  const struct mallinfo2 m = mallinfo2();
  const size_t total = m.uordblks + m.hblkhd;
  if (total == 0) return std::nullopt;
  return total;
#else
  return std::nullopt;
#endif
}
