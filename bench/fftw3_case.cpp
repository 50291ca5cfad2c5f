// FFTW 3 on the same lengths, as a yardstick for FFTW 2 itself.
//
// FFTW 2 and FFTW 3 share many symbol names (fftw_malloc, fftw_destroy_plan, ...), and
// this program links FFTW 2 statically: FFTW 3 is opened privately and reached only
// through the addresses it hands out, so no call can land in the other library.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "bench.h"

#if !defined(_WIN32) && __has_include(<fftw3.h>)
#include <dlfcn.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace bench {

namespace {

struct Fftw3 {
  decltype(&::fftw_malloc) malloc_;
  decltype(&::fftw_plan_dft_1d) plan_dft_1d;
  decltype(&::fftw_execute) execute;
  decltype(&::fftw_execute_dft) execute_dft;
  decltype(&::fftw_free) free_;
  decltype(&::fftw_import_wisdom_from_filename) import_wisdom;
  decltype(&::fftw_export_wisdom_to_filename) export_wisdom;
};
Fftw3 lib;

template <typename F>
bool find(void *handle, const char *name, F *f) {
  *f = reinterpret_cast<F>(dlsym(handle, name));
  return *f != nullptr;
}

bool open_fftw3() {
  void *h = dlopen("libfftw3.so.3", RTLD_NOW | RTLD_LOCAL);
  return h && find(h, "fftw_malloc", &lib.malloc_) &&
         find(h, "fftw_plan_dft_1d", &lib.plan_dft_1d) && find(h, "fftw_execute", &lib.execute) &&
         find(h, "fftw_execute_dft", &lib.execute_dft) && find(h, "fftw_free", &lib.free_) &&
         find(h, "fftw_import_wisdom_from_filename", &lib.import_wisdom) &&
         find(h, "fftw_export_wisdom_to_filename", &lib.export_wisdom);
}

struct Case {
  fftw_plan plan;
  fftw_complex *in, *out;
};

void run(benchmark::State &state, Case c) {
  run_on_one_cpu();
  for (auto _ : state) {
    lib.execute(c.plan);
    benchmark::DoNotOptimize(c.out);
    benchmark::ClobberMemory();
  }
}

// With a new output array each time, as a routine returning a new array would run it
// (FFTW 3's own allocator, so that the plan's alignment holds).
void run_alloc(benchmark::State &state, Case c, int n) {
  run_on_one_cpu();
  for (auto _ : state) {
    auto *out = static_cast<fftw_complex *>(lib.malloc_(sizeof(fftw_complex) * size_t(n)));
    lib.execute_dft(c.plan, c.in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    lib.free_(out);
  }
}

}  // namespace

void register_fftw3(const std::string &wisdom_file, const std::vector<int> &lengths) {
  if (!open_fftw3()) {
    std::fprintf(stderr, "bench: FFTW 3 not found; no fftw3 cases\n");
    return;
  }
  lib.import_wisdom(wisdom_file.c_str());  // absent on the first run: then it measures
  for (int n : lengths) {
    Case c;
    c.in = static_cast<fftw_complex *>(lib.malloc_(sizeof(fftw_complex) * size_t(n)));
    c.out = static_cast<fftw_complex *>(lib.malloc_(sizeof(fftw_complex) * size_t(n)));
    c.plan = lib.plan_dft_1d(n, c.in, c.out, FFTW_FORWARD, FFTW_MEASURE);
    for (int k = 0; k < n; ++k) {  // after planning, which scribbles on the arrays
      c.in[k][0] = std::sin(0.1 * k);
      c.in[k][1] = std::cos(0.37 * k);
    }
    auto unit = n >= 65536 ? benchmark::kMillisecond : benchmark::kMicrosecond;
    benchmark::RegisterBenchmark(("fftw3/" + std::to_string(n)).c_str(), run, c)
        ->Unit(unit)
        ->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark(("fftw3+alloc/" + std::to_string(n)).c_str(), run_alloc, c, n)
        ->Unit(unit)
        ->ComputeStatistics("min", minimum);
  }
  lib.export_wisdom(wisdom_file.c_str());
}

double fftw3_first_plan(int n) {
  if (!open_fftw3()) return -1;
  auto *in = static_cast<fftw_complex *>(lib.malloc_(sizeof(fftw_complex) * size_t(n)));
  auto *out = static_cast<fftw_complex *>(lib.malloc_(sizeof(fftw_complex) * size_t(n)));
  auto start = std::chrono::steady_clock::now();
  fftw_plan plan = lib.plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return plan ? took.count() : -1;
}

}  // namespace bench

#else

#include <cstdio>

namespace bench {
void register_fftw3(const std::string &, const std::vector<int> &) {
  std::fprintf(stderr, "bench: built without FFTW 3; no fftw3 cases\n");
}
double fftw3_first_plan(int) { return -1; }
}  // namespace bench

#endif
