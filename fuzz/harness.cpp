// The fuzz targets' shared setup and checks.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "harness.h"

#include <fftw.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kept_plans.h"
#include "routines.h"
#include "wisdom.h"

extern "C" int IDL_Load(void);

// The planner's clock. Measuring a plan for real takes seconds; with a clock that moves
// 20-25 ms at every reading each candidate runs once and the planner goes on, taking the
// same paths through the sample arrays. The steps vary so that different candidates win.
// FFTW reaches it through -Wl,--wrap=gettimeofday; nothing else in the process does.
static uint64_t clock_usec;

extern "C" int __wrap_gettimeofday(struct timeval *tv, void *) {
  clock_usec += 20000 + (clock_usec / 1000 * 2654435761u) % 5000;
  tv->tv_sec = time_t(clock_usec / 1000000);
  tv->tv_usec = suseconds_t(clock_usec % 1000000);
  return 0;
}

namespace fuzz {

static std::string wisdom_dir, wisdom_file;

[[noreturn]] static void library_died(const char *reason) {
  std::fprintf(stderr, "FFTW's fatal error handler was reached: %s", reason);
  std::abort();
}

static void remove_wisdom_dir() {
  std::remove(wisdom_file.c_str());
  rmdir(wisdom_dir.c_str());
}

void init() {
  static bool done = false;
  if (done) return;
  done = true;
  fftw_die_hook = library_died;
  // Memory-backed when possible: the module syncs the file at every rewrite. fuzz/run
  // names a directory of its own, which it removes: libFuzzer's workers end without
  // running atexit handlers.
  const char *tmp = std::getenv("WISEFFT_FUZZ_TMPDIR");
  if (!tmp || !*tmp) tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/wisefft-fuzz-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) fail("cannot make a directory from %s", pattern.c_str());
  wisdom_dir = buf.data();
  wisdom_file = wisdom_dir + "/wisdom.dat";
  std::atexit(remove_wisdom_dir);
  setenv("IDL_FFTW_WISDOM", wisdom_file.c_str(), 1);
  IDL_Load();
}

void reset_module() {
  forget_kept_plans();
  fftw_forget_wisdom();
  reset_wisdom_state();
  clock_usec = 0;
}

const std::string &wisdom_path() { return wisdom_file; }

void use_wisdom_file(bool reachable) {
  std::string path = reachable ? wisdom_file : wisdom_dir + "/missing/wisdom.dat";
  setenv("IDL_FFTW_WISDOM", path.c_str(), 1);
}

void write_wisdom_file(const uint8_t *data, size_t size) {
  FILE *f = std::fopen(wisdom_file.c_str(), "wb");
  if (!f) fail("cannot write %s", wisdom_file.c_str());
  if (size && std::fwrite(data, 1, size, f) != size) fail("cannot write %s", wisdom_file.c_str());
  if (std::fclose(f) != 0) fail("cannot write %s", wisdom_file.c_str());
}

void write_wisdom_file(const std::string &text) {
  write_wisdom_file(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

std::string wisdom_version() {
  // Only meaningful with empty wisdom, so take it before anything is planned.
  static std::string version;
  if (version.empty()) {
    char *text = fftw_export_wisdom_to_string();
    std::string s = text ? text : "";
    fftw_free(text);
    if (s.size() < 3 || s.front() != '(' || s.back() != ')')
      fail("odd empty wisdom: %s", s.c_str());
    version = s.substr(1, s.size() - 2);
  }
  return version;
}

void fail(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::fprintf(stderr, "wisefft fuzz check failed: ");
  std::vfprintf(stderr, format, ap);
  std::fprintf(stderr, "\n");
  va_end(ap);
  std::abort();
}

std::vector<std::complex<double>> reference_dft(const std::vector<std::complex<double>> &x,
                                                int dir) {
  const double pi = std::acos(-1.0);
  size_t n = x.size();
  std::vector<std::complex<double>> y(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      y[k] += x[j] * std::polar(1.0, dir * 2 * pi * double((j * k) % n) / double(n));
  return y;
}

void check_plan_result(const minihost::Variable &result) {
  if (result.type() != minihost::String || result.is_array() || result.strings.size() != 1)
    fail("FFTW_MAKE_PLAN's result is not a scalar string");
  char *text = fftw_export_wisdom_to_string();
  bool same = text && result.strings[0] == text;
  fftw_free(text);
  if (!same) fail("FFTW_MAKE_PLAN returned other text than the library's wisdom");
}

void check_transform(const minihost::Variable &x, const minihost::Variable &result, int n,
                     int dir) {
  if (result.type() != minihost::DComplex || !result.is_array() ||
      minihost::dims(result).size() != 1)
    fail("FFTW_ONE's result is not a 1-D double-complex array");
  size_t length = minihost::element_count(result);
  if (int64_t(length) != minihost::dims(x)[0])
    fail("FFTW_ONE's result has %zu elements for an input of %lld", length,
         (long long)minihost::dims(x)[0]);
  if (length < size_t(n)) fail("FFTW_ONE returned %zu elements under a plan of %d", length, n);

  std::vector<std::complex<double>> in(static_cast<size_t>(n));
  double scale = 1;
  for (int i = 0; i < n; ++i) {
    in[size_t(i)] = minihost::get_element(x, size_t(i));
    scale += std::abs(in[size_t(i)]);
  }
  if (!std::isfinite(scale)) return;  // nothing to compare against
  std::vector<std::complex<double>> want = reference_dft(in, dir);
  for (int k = 0; k < n; ++k) {
    std::complex<double> got = minihost::get_element(result, size_t(k));
    if (!(std::abs(got - want[size_t(k)]) <= 1e-9 * scale * n))
      fail("FFTW_ONE n=%d dir=%d: element %d is (%g, %g), the DFT gives (%g, %g)", n, dir, k,
           got.real(), got.imag(), want[size_t(k)].real(), want[size_t(k)].imag());
  }
  for (size_t k = size_t(n); k < length; ++k)
    if (minihost::get_element(result, k) != std::complex<double>(0, 0))
      fail("FFTW_ONE n=%d: element %zu past the plan is not zero", n, k);
}

}  // namespace fuzz
