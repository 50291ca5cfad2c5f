// What the module costs next to FFTW 2 alone, and what wisdom saves.
//
// One binary: transform cases at each length (FFTW 2 called directly, with and without a
// new output array, and FFTW_ONE through minihost's call path), planning cases (a cold
// plan and a plan from wisdom, each timed in a fresh child process of this binary, and a
// plan from wisdom already in memory), switching between plans made before and a filter
// loop (switch_case.cpp), then a table of ratios computed from the medians of the same
// run.
//
// Options of its own, besides the benchmark library's (--benchmark_filter=... and so on):
//   --cold_repetitions=N  runs of each planning case in a fresh process (default 3)
//   --plan_quality=R      instead of the cases: R cold plans of each length, direction
//                         and planner window, and the plans compared (plan_quality.cpp)
//   --plan_lengths=A,B    the lengths --plan_quality plans (default 256 to 2^20)
//   --plan_busy           --plan_quality with a busy loop on the planning CPU while the
//                         module makes its cold plans
//   --plan_quality_file=F time the plans a --plan_quality run wrote to F again
//   --compare=FILE        also divide this run's medians by those another build wrote
//   --pin_cpu=N           run the single-threaded cases on CPU N alone; the module's
//                         threaded cases (n >= bench::threaded_from) keep every CPU
//   --fftw3_ratios        only FFTW_ONE next to FFTW 3, both on the pinned CPU (run with
//                         WISEFFT_THREADS=1), in the FFTW build the module runs
//   --one_thread=PREFIX   only FFTW_ONE on the pinned CPU (run with WISEFFT_THREADS=1):
//                         its medians go to PREFIX-<FFTW build>.txt, and are shown beside
//                         those of the files given by --beside=FILE (any number; a file's
//                         label is its name without folder and .txt)
//   --length_ratios[=S]   the same over a fixed table of lengths with large prime factors
//                         and over lengths drawn at random by seed S (printed; default the
//                         time), with each length's first plan and plan from the file
//   --wisdom_growth=R     instead of the cases: R rounds of sessions that plan many lengths
//                         or strides, with wisdom files of growing size (wisdom_growth.cpp)
//   --wisdom_growth_dir=D their wisdom files in folder D, not beside the binary
//   --fftw3_lengths=A,B   the lengths --fftw3_ratios and --one_thread run (default 16 to 2^20)
// Every run writes its medians to medians.txt beside the binary.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "bench.h"

#include <fftw.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "copies.h"
#include "minihost.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <stdlib.h>
#include <windows.h>
#define popen _popen
#define pclose _pclose
#define isatty _isatty
#define fileno _fileno
#else
#include <sched.h>
#include <unistd.h>
#endif

namespace bench {

const std::vector<int> transform_lengths = {16, 256, 1024, 4096, 16384, 65536, 1048576, 4194304};
std::vector<int> fftw3_ratio_lengths = {16, 256, 1024, 4096, 16384, 65536, 1048576};
const std::vector<int> plan_lengths = {256, 17 * 64, 4096, 65536, 1048576};
const std::vector<int> prime_factor_lengths = {17 * 64, 2 * 617, 2125,  2584,
                                               4099,    10007,   44101, 65535};

// ---- which CPUs a case runs on ----

namespace {
int pinned_cpu = -1;  // --pin_cpu; -1: no pinning
#if defined(_WIN32)
DWORD_PTR every_cpu;
#else
cpu_set_t every_cpu;
#endif
}  // namespace

void remember_cpus(int pin) {
  pinned_cpu = pin;
#if defined(_WIN32)
  DWORD_PTR system;
  GetProcessAffinityMask(GetCurrentProcess(), &every_cpu, &system);
#else
  sched_getaffinity(0, sizeof every_cpu, &every_cpu);
#endif
}

void run_on_one_cpu() {
  if (pinned_cpu < 0) return;
#if defined(_WIN32)
  SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << pinned_cpu);
#else
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(pinned_cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
#endif
}

void run_on_every_cpu() {
  if (pinned_cpu < 0) return;
#if defined(_WIN32)
  SetThreadAffinityMask(GetCurrentThread(), every_cpu);
#else
  sched_setaffinity(0, sizeof every_cpu, &every_cpu);
#endif
}

void run_where_the_module_runs(int n) {
  if (n >= threaded_from)
    run_on_every_cpu();
  else
    run_on_one_cpu();
}

std::string data_dir() {
  std::string module = minihost::default_module_path();
  return module.substr(0, module.find_last_of("\\/") + 1);
}

std::string module_10ms_path() {
#if defined(WISEFFT_BENCH_10MS_MODULE)
  return data_dir() + "wisefft_10ms.so";
#else
  return "";
#endif
}

void set_wisdom_file(const std::string &path) {
#if defined(_WIN32)
  _putenv_s("IDL_FFTW_WISDOM", path.c_str());
#else
  setenv("IDL_FFTW_WISDOM", path.c_str(), 1);
#endif
}

bool load_module(const std::string &path) {
  int result = 0;
  std::string error;
  if (!minihost::load_module(path, &result, &error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    return false;
  }
  return result == 1;
}

}  // namespace bench

namespace {

using bench::PlanArgs;
using minihost::VarPtr;

std::string self_path;  // this program, for the child processes
int cold_repetitions = 3;

using bench::load_module;
using bench::set_wisdom_file;

// A deterministic signal with no structure the transform could exploit.
std::complex<double> sample(size_t k) { return {std::sin(0.1 * double(k)), std::cos(0.37 * k)}; }

VarPtr signal(minihost::TypeCode type, int n) {
  VarPtr v = minihost::make_array(type, {n});
  for (size_t k = 0; k < size_t(n); ++k) minihost::set_element(*v, k, sample(k));
  return v;
}

// Plans n in the module; returns the wisdom text, empty on failure.
std::string module_plan(int n) {
  PlanArgs a(n);
  minihost::CallResult r = minihost::call("FFTW_MAKE_PLAN", a.args());
  if (!r.ok()) {
    std::fprintf(stderr, "bench: FFTW_MAKE_PLAN(%d): %s\n", n, r.error.c_str());
    return "";
  }
  return r.value->strings.at(0);
}

// ---- child processes: one FFTW_MAKE_PLAN call, the first of its process, or FFTW 3's
// first plan ----

// Prints the call's seconds, then the wisdom text it returned.
int run_plan_child(int n, int dir, const std::string &module, const std::string &wisdom_file) {
  set_wisdom_file(wisdom_file);
  if (!load_module(module)) return 1;
  PlanArgs a(n, dir);
  auto args = a.args();
  auto start = std::chrono::steady_clock::now();
  minihost::CallResult r = minihost::call("FFTW_MAKE_PLAN", args);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!r.ok()) {
    std::fprintf(stderr, "bench child: %s\n", r.error.c_str());
    return 1;
  }
  std::printf("%.9e\n%s\n", took.count(), r.value->strings.at(0).c_str());
  return 0;
}

}  // namespace

namespace {

// Runs this program with `options`: its first line as seconds, the rest in *rest.
bool run_child(const std::string &options, double *seconds, std::string *rest) {
  std::string command = "\"" + self_path + "\" " + options;
#if defined(_WIN32)
  command = "\"" + command + "\"";  // cmd.exe strips one pair of quotes
#endif
  std::fflush(nullptr);
  FILE *p = popen(command.c_str(), "r");
  if (!p) return false;
  std::string out;
  char buf[4096];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, got);
  bool ok = pclose(p) == 0 && std::sscanf(out.c_str(), "%lf", seconds) == 1;
  size_t line = out.find('\n');
  if (rest) *rest = line == std::string::npos ? "" : out.substr(line + 1);
  while (rest && !rest->empty() && (rest->back() == '\n' || rest->back() == '\r')) rest->pop_back();
  return ok;
}

}  // namespace

bool bench::plan_in_child(int n, int dir, const std::string &module, const std::string &wisdom_file,
                          double *seconds, std::string *wisdom) {
  return run_child("--plan-child=" + std::to_string(n) + " --dir=" + std::to_string(dir) +
                       " \"--module=" + module + "\" \"--wisdom=" + wisdom_file + "\"",
                   seconds, wisdom);
}

namespace {

// FFTW 3's first plan of n in a child; seconds, or -1.
double time_fftw3_plan_in_child(int n) {
  double seconds = -1;
  return run_child("--fftw3-plan-child=" + std::to_string(n), &seconds, nullptr) ? seconds : -1;
}

// The first plan of n in a child with that module and wisdom file; seconds, or -1.
double time_plan_in_child(int n, const std::string &wisdom_file, const std::string &module) {
  double seconds = -1;
  return bench::plan_in_child(n, -1, module, wisdom_file, &seconds, nullptr) ? seconds : -1;
}

bool copy_file(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return in.good() && out.good();
}

bool file_exists(const std::string &path) { return std::ifstream(path).good(); }

// ---- FFTW 2 alone, with the plan the module uses ----

// One length's signal, shared by every case so that all read the same memory, and the
// direct plan. A fixed output array for the raw case, allocated as the others are.
//
// Where the output lies relative to the input matters to FFTW's speed by itself (loads
// and stores 4 KiB apart stall), up to tens of percent at some lengths. The direct cases
// therefore put their output where the module's result lands relative to the same input,
// modulo 4 KiB, measured once: the ratios then compare the calls, not the placements.
constexpr size_t page = 4096;
struct Case {
  int n;
  fftw_plan plan;
  VarPtr dcomplex, real;
  size_t offset;  // (result - input) mod 4 KiB in the module's calls
  void *out_block;
  fftw_complex *in() const { return reinterpret_cast<fftw_complex *>(dcomplex->data.data()); }
  size_t bytes() const { return sizeof(fftw_complex) * size_t(n); }
  // Small arrays come from the allocator's per-thread cache, which a block 4 KiB larger
  // would miss: those keep their size and their place.
  size_t block_bytes() const { return bytes() > 1024 ? bytes() + page : bytes(); }
  // The output address inside a block of block_bytes().
  fftw_complex *place(void *block) const {
    if (block_bytes() == bytes()) return static_cast<fftw_complex *>(block);
    uintptr_t b = reinterpret_cast<uintptr_t>(block), i = reinterpret_cast<uintptr_t>(in());
    uintptr_t p = b + (i + offset - b) % page;
    return reinterpret_cast<fftw_complex *>(p);
  }
  fftw_complex *out() const { return place(out_block); }
};
std::vector<Case> cases;

const Case *find_case(int n) {
  for (const Case &c : cases)
    if (c.n == n) return &c;
  return nullptr;
}

// The module's plans come from the wisdom it returned; the same wisdom in this program's
// own FFTW copy gives the same plans without measuring.
bool make_cases(const std::string &wisdom, const std::vector<int> &lengths) {
  if (fftw_import_wisdom_from_string(wisdom.c_str()) != FFTW_SUCCESS) {
    std::fprintf(stderr, "bench: the module's wisdom does not import\n");
    return false;
  }
  // Imported entries come out in another order: compare with this copy's own export.
  char *before = fftw_export_wisdom_to_string();
  for (int n : lengths) {
    size_t bytes = sizeof(fftw_complex) * size_t(n);
    auto *scratch_in = static_cast<fftw_complex *>(fftw_malloc(bytes));
    auto *scratch_out = static_cast<fftw_complex *>(fftw_malloc(bytes));
    Case c{n,
           fftw_create_plan_specific(n, FFTW_FORWARD, FFTW_MEASURE | FFTW_USE_WISDOM, scratch_in, 1,
                                     scratch_out, 1),
           signal(minihost::DComplex, n),
           signal(minihost::Double, n),
           0,
           nullptr};
    c.out_block = std::malloc(c.block_bytes());
    fftw_free(scratch_in);
    fftw_free(scratch_out);
    cases.push_back(std::move(c));
  }
  char *after = fftw_export_wisdom_to_string();
  bool same = std::strcmp(after, before) == 0;
  fftw_free(after);
  fftw_free(before);
  if (!same) std::fprintf(stderr, "bench: warning: the direct plans measured; not the same\n");
  return true;
}

// The module's result for a double-complex signal must be the direct call's, bit for bit.
// Also takes the module's result placement, from a call in the steady state of the loop.
// The module's result is fftw_one's bit for bit when it runs the baseline build, as the
// benchmark does; its vector builds round differently in the last bits only.
bool check_same_results() {
  bool ok = true;
  choose_running_fftw();  // as the module chose: the same settings, the same processor
  bool bits = wisefft_running_fftw == &wisefft_fftw_baseline;
  for (Case &c : cases) {
    module_plan(c.n);
    for (int round = 0; round < 3; ++round) {
      minihost::CallResult r = minihost::call("FFTW_ONE", {c.dcomplex.get()});
      if (!r.ok()) return false;
      uintptr_t result = reinterpret_cast<uintptr_t>(r.value->data.data());
      c.offset = (result - reinterpret_cast<uintptr_t>(c.in())) % page;
      fftw_one(c.plan, c.in(), c.out());
      const double *got = reinterpret_cast<const double *>(r.value->data.data());
      const double *want = reinterpret_cast<const double *>(c.out());
      double largest = 0, error = 0;
      for (int i = 0; i < 2 * c.n; ++i) {
        largest = std::max(largest, std::fabs(want[i]));
        error = std::max(error, std::fabs(got[i] - want[i]));
      }
      bool same = bits ? std::memcmp(got, want, c.bytes()) == 0 : error <= 1e-14 * largest;
      if (!same) {
        std::fprintf(stderr, "bench: FFTW_ONE(%d) differs from fftw_one\n", c.n);
        ok = false;
      }
    }
  }
  return ok;
}

// ---- the cases ----

void raw(benchmark::State &state, int n) {
  bench::run_on_one_cpu();
  const Case *c = find_case(n);
  fftw_complex *in = c->in();
  fftw_complex *out = c->out();
  for (auto _ : state) {
    fftw_one(c->plan, in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
}

void raw_alloc(benchmark::State &state, int n) {
  bench::run_on_one_cpu();
  const Case *c = find_case(n);
  fftw_complex *in = c->in();
  for (auto _ : state) {
    void *block = std::malloc(c->block_bytes());
    fftw_complex *out = c->place(block);
    fftw_one(c->plan, in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    std::free(block);
  }
}

// raw+alloc with the new array filled first, as minihost fills a result array that the
// module asks for uninitialised (a pattern, so that leftovers show in tests): the part of
// the module's cost that is the stand-in host's, not the module's.
void raw_alloc_fill(benchmark::State &state, int n) {
  bench::run_on_one_cpu();
  const Case *c = find_case(n);
  fftw_complex *in = c->in();
  for (auto _ : state) {
    void *block = std::malloc(c->block_bytes());
    fftw_complex *out = c->place(block);
    std::memset(out, 0xA5, c->bytes());
    benchmark::ClobberMemory();
    fftw_one(c->plan, in, out);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    std::free(block);
  }
}

// One routine call through the host per iteration.
void repeat_call(benchmark::State &state, const std::string &name,
                 const std::vector<minihost::Variable *> &args) {
  for (auto _ : state) {
    minihost::CallResult r = minihost::call(name, args);
    benchmark::DoNotOptimize(r.value.get());
    if (!r.ok()) {
      state.SkipWithError(r.error.c_str());
      break;
    }
  }
}

// on_one_cpu: on the pinned CPU whatever the length (for a module held to one thread).
void module_one(benchmark::State &state, int n, minihost::TypeCode type, bool on_one_cpu) {
  if (on_one_cpu)
    bench::run_on_one_cpu();
  else
    bench::run_where_the_module_runs(n);
  if (module_plan(n).empty()) {
    state.SkipWithError("FFTW_MAKE_PLAN failed");
    return;
  }
  const Case *c = find_case(n);
  const std::vector<minihost::Variable *> args = {type == minihost::DComplex ? c->dcomplex.get()
                                                                             : c->real.get()};
  repeat_call(state, "FFTW_ONE", args);
}

// The planner's window a planning case runs with: the module's (10 us), or FFTW's own
// (10 ms) in the benchmark's second build of the module.
struct Window {
  const char *suffix;  // of the case's name and its files
  std::string module;
};

std::string plan_file(int n, const Window &w) {
  return bench::data_dir() + "plan" + w.suffix + "-" + std::to_string(n) + ".wis";
}

void plan_cold(benchmark::State &state, int n, const Window &w) {
  bench::run_on_one_cpu();
  const std::string fresh =
      bench::data_dir() + "cold" + w.suffix + "-" + std::to_string(n) + ".wis";
  for (auto _ : state) {
    std::remove(fresh.c_str());
    double seconds = time_plan_in_child(n, fresh, w.module);
    if (seconds < 0) {
      state.SkipWithError("the planning child failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  // What the cold plan wrote is what a later process imports.
  std::remove(plan_file(n, w).c_str());
  std::rename(fresh.c_str(), plan_file(n, w).c_str());
}

void plan_fftw3_cold(benchmark::State &state, int n) {
  bench::run_on_one_cpu();
  for (auto _ : state) {
    double seconds = time_fftw3_plan_in_child(n);
    if (seconds < 0) {
      state.SkipWithError("FFTW 3 did not plan");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void plan_from_file(benchmark::State &state, int n, const Window &w) {
  bench::run_on_one_cpu();
  const std::string copy = bench::data_dir() + "file" + w.suffix + "-" + std::to_string(n) + ".wis";
  if (!file_exists(plan_file(n, w)) && time_plan_in_child(n, plan_file(n, w), w.module) < 0) {
    state.SkipWithError("the planning child failed");
    return;
  }
  for (auto _ : state) {
    copy_file(plan_file(n, w), copy);
    double seconds = time_plan_in_child(n, copy, w.module);
    if (seconds < 0) {
      state.SkipWithError("the planning child failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(copy.c_str());
}

void plan_in_memory(benchmark::State &state, int n) {
  bench::run_on_one_cpu();
  PlanArgs a(n);
  const std::vector<minihost::Variable *> args = a.args();
  repeat_call(state, "FFTW_MAKE_PLAN", args);
}

double least(const std::vector<double> &v) { return bench::minimum(v); }

// A planning case: each repetition one child process, timed by the child.
void one_per_process(benchmark::internal::Benchmark *b) {
  b->UseManualTime()->Iterations(1)->Repetitions(cold_repetitions)->Unit(benchmark::kMillisecond);
}

// transforms_only: the transform cases alone (--build_ratios).
void register_cases(bool transforms_only) {
  using benchmark::RegisterBenchmark;
  for (int n : bench::transform_lengths) {
    std::string at = "/" + std::to_string(n);
    auto unit = n >= 65536 ? benchmark::kMillisecond : benchmark::kMicrosecond;
    RegisterBenchmark(("raw" + at).c_str(), raw, n)->Unit(unit)->ComputeStatistics("min", least);
    RegisterBenchmark(("raw+alloc" + at).c_str(), raw_alloc, n)
        ->Unit(unit)
        ->ComputeStatistics("min", least);
    RegisterBenchmark(("raw+fill" + at).c_str(), raw_alloc_fill, n)
        ->Unit(unit)
        ->ComputeStatistics("min", least);
    RegisterBenchmark(("module/dcomplex" + at).c_str(), module_one, n, minihost::DComplex, false)
        ->Unit(unit)
        ->ComputeStatistics("min", least);
    RegisterBenchmark(("module/double" + at).c_str(), module_one, n, minihost::Double, false)
        ->Unit(unit)
        ->ComputeStatistics("min", least);
  }
  if (transforms_only) return;
  bench::register_fftw3(bench::data_dir() + "fftw3.wisdom", bench::transform_lengths);
  std::vector<Window> windows = {{"", minihost::default_module_path()}};
  if (!bench::module_10ms_path().empty()) windows.push_back({"-10ms", bench::module_10ms_path()});
  for (int n : bench::plan_lengths) {
    std::string at = "/" + std::to_string(n);
    for (const Window &w : windows) {
      one_per_process(
          RegisterBenchmark(("plan/cold" + std::string(w.suffix) + at).c_str(), plan_cold, n, w));
      one_per_process(RegisterBenchmark(("plan/file" + std::string(w.suffix) + at).c_str(),
                                        plan_from_file, n, w));
    }
    one_per_process(RegisterBenchmark(("plan/fftw3-cold" + at).c_str(), plan_fftw3_cold, n));
    RegisterBenchmark(("plan/memory" + at).c_str(), plan_in_memory, n)
        ->Unit(benchmark::kMicrosecond);
  }
  for (int n : bench::prime_factor_lengths)
    if (std::find(bench::plan_lengths.begin(), bench::plan_lengths.end(), n) ==
        bench::plan_lengths.end())
      one_per_process(RegisterBenchmark(("plan/file/" + std::to_string(n)).c_str(), plan_from_file,
                                        n, windows[0]));
  bench::register_switch_cases(cold_repetitions);
}

// FFTW_ONE on one thread (--one_thread).
void register_one_thread_cases() {
  for (int n : bench::fftw3_ratio_lengths)
    benchmark::RegisterBenchmark(("module/dcomplex/" + std::to_string(n)).c_str(), module_one, n,
                                 minihost::DComplex, true)
        ->Unit(n >= 65536 ? benchmark::kMillisecond : benchmark::kMicrosecond)
        ->ComputeStatistics("min", least);
}

// FFTW_ONE on one thread and FFTW 3 (--fftw3_ratios).
void register_fftw3_ratio_cases() {
  register_one_thread_cases();
  bench::register_fftw3(bench::data_dir() + "fftw3.wisdom", bench::fftw3_ratio_lengths);
}

// A file's name without its folder and its .txt: the label of the run that wrote it.
std::string label_of(const std::string &path) {
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
    name.resize(name.size() - 4);
  return name;
}

// The same over the lengths real data has (--length_ratios), with their planning cases.
void register_length_cases(const std::vector<int> &lengths) {
  using benchmark::RegisterBenchmark;
  const Window w = {"", minihost::default_module_path()};
  for (int n : lengths) {
    std::string at = "/" + std::to_string(n);
    RegisterBenchmark(("module/dcomplex" + at).c_str(), module_one, n, minihost::DComplex, true)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", least);
    one_per_process(RegisterBenchmark(("plan/cold" + at).c_str(), plan_cold, n, w));
    one_per_process(RegisterBenchmark(("plan/file" + at).c_str(), plan_from_file, n, w));
    one_per_process(RegisterBenchmark(("plan/fftw3-cold" + at).c_str(), plan_fftw3_cold, n));
  }
  bench::register_fftw3(bench::data_dir() + "fftw3.wisdom", lengths);
}

bool starts_with(const char *s, const char *prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// The lengths of an option's value "A,B,...", each from 1 to 2^24; false on anything else.
bool parse_lengths(const char *p, std::vector<int> &lengths) {
  lengths.clear();
  for (; *p; p += *p == ',') {
    char *end;
    long n = std::strtol(p, &end, 10);
    if (end == p || n < 1 || n > 1 << 24) return false;
    lengths.push_back(int(n));
    p = end;
  }
  return !lengths.empty();
}

}  // namespace

int main(int argc, char **argv) {
  self_path = bench::data_dir() + "wisefft_bench";
#if defined(_WIN32)
  self_path += ".exe";
#endif
  // This program's own options come first; everything else goes to the benchmark library.
  std::vector<char *> rest = {argv[0]};
  int child_n = 0, fftw3_child_n = 0, child_dir = -1, quality_rounds = 0, growth_rounds = 0;
  std::string growth_session, growth_dir;
  std::vector<int> quality_lengths;
  std::string quality_file;
  bool quality_busy = false;
  std::string child_wisdom, child_module = minihost::default_module_path(), compare_with;
  int pin_cpu = -1;
  bool build_ratios = false;  // only the one-thread ratios of the FFTW build the module runs
  bool fftw3_ratios = false;  // only FFTW_ONE next to FFTW 3
  std::string one_thread;     // only FFTW_ONE on one thread, its medians to this prefix
  std::vector<std::pair<std::string, std::string>> beside;  // labels and files of other runs
  bool length_ratios = false;  // the same over the lengths real data has
  unsigned length_seed = 0;
  for (int i = 1; i < argc; ++i) {
    if (starts_with(argv[i], "--plan-child="))
      child_n = std::atoi(argv[i] + 13);
    else if (starts_with(argv[i], "--fftw3-plan-child="))
      fftw3_child_n = std::atoi(argv[i] + 19);
    else if (starts_with(argv[i], "--wisdom="))
      child_wisdom = argv[i] + 9;
    else if (starts_with(argv[i], "--dir="))
      child_dir = std::atoi(argv[i] + 6);
    else if (starts_with(argv[i], "--module="))
      child_module = argv[i] + 9;
    else if (starts_with(argv[i], "--plan_quality="))
      quality_rounds = std::max(1, std::atoi(argv[i] + 15));
    else if (std::strcmp(argv[i], "--plan_busy") == 0)
      quality_busy = true;
    else if (starts_with(argv[i], "--plan_quality_file="))
      quality_file = argv[i] + 20, quality_rounds = std::max(quality_rounds, 1);
    else if (starts_with(argv[i], "--plan_lengths=") || starts_with(argv[i], "--fftw3_lengths=")) {
      bool plan = starts_with(argv[i], "--plan_lengths=");
      if (!parse_lengths(std::strchr(argv[i], '=') + 1,
                         plan ? quality_lengths : bench::fftw3_ratio_lengths)) {
        std::fprintf(stderr, "bench: --%s_lengths takes lengths from 1 to 2^24, by commas\n",
                     plan ? "plan" : "fftw3");
        return 1;
      }
    } else if (starts_with(argv[i], "--compare="))
      compare_with = argv[i] + 10;
    else if (starts_with(argv[i], "--pin_cpu="))
      pin_cpu = std::atoi(argv[i] + 10);
    else if (std::strcmp(argv[i], "--build_ratios") == 0)
      build_ratios = true;
    else if (std::strcmp(argv[i], "--fftw3_ratios") == 0)
      fftw3_ratios = true;
    else if (starts_with(argv[i], "--one_thread="))
      one_thread = argv[i] + 13;
    else if (starts_with(argv[i], "--beside="))
      beside.emplace_back(label_of(argv[i] + 9), argv[i] + 9);
    else if (std::strcmp(argv[i], "--length_ratios") == 0)
      length_ratios = true, length_seed = unsigned(std::time(nullptr));
    else if (starts_with(argv[i], "--length_ratios="))
      length_ratios = true, length_seed = unsigned(std::strtoul(argv[i] + 16, nullptr, 10));
    else if (starts_with(argv[i], "--growth-session="))
      growth_session = argv[i] + 17;
    else if (starts_with(argv[i], "--wisdom_growth_dir="))
      growth_dir = argv[i] + 20;
    else if (starts_with(argv[i], "--wisdom_growth="))
      growth_rounds = std::max(1, std::atoi(argv[i] + 16));
    else if (starts_with(argv[i], "--cold_repetitions="))
      cold_repetitions = std::max(1, std::atoi(argv[i] + 19));
    else
      rest.push_back(argv[i]);
  }
  if (child_n > 0) return run_plan_child(child_n, child_dir, child_module, child_wisdom);
  if (!growth_session.empty()) {
    bench::remember_cpus(pin_cpu);
    return bench::run_growth_session(growth_session, child_module, child_wisdom);
  }
  if (fftw3_child_n > 0) {
    double seconds = bench::fftw3_first_plan(fftw3_child_n);
    std::printf("%.9e\n", seconds);
    return seconds < 0;
  }
  // Unpinned until the cases run: the module counts the CPUs it may use at its first
  // large transform (check_same_results).
  bench::remember_cpus(pin_cpu);
  if (quality_rounds > 0)
    return bench::run_plan_quality(quality_rounds, quality_lengths, quality_file, quality_busy);
  if (growth_rounds > 0)
    return bench::run_wisdom_growth(self_path, growth_rounds, pin_cpu, child_module, growth_dir);

  // The transform cases plan from this file: only its first run measures. Next to FFTW 3,
  // each build with plans of its own measuring: a vector build's best plans are not
  // another build's.
  choose_running_fftw();  // as the module will choose
  bool one_thread_only = fftw3_ratios || !one_thread.empty() || length_ratios;
  set_wisdom_file(bench::data_dir() +
                  (one_thread_only ? std::string("bench-") +
                                         wisefft_fftw_copy_name(wisefft_running_fftw) + ".wisdom"
                                   : std::string("bench.wisdom")));
  if (!load_module(minihost::default_module_path())) return 1;
  std::string wisdom;
  std::vector<int> drawn, lengths = length_ratios     ? bench::fixed_table_lengths
                                    : one_thread_only ? bench::fftw3_ratio_lengths
                                                      : bench::transform_lengths;
  if (length_ratios) {
    std::fprintf(stderr, "bench: lengths drawn with seed %u\n", length_seed);
    drawn = bench::random_lengths(length_seed, 24);
    lengths.insert(lengths.end(), drawn.begin(), drawn.end());
  }
  for (int n : lengths) {
    std::fprintf(stderr, "bench: planning n = %d\n", n);
    wisdom = module_plan(n);
    if (wisdom.empty()) return 1;
  }
  // The one-thread ratios need only the transform cases.
  bool all_cases = !build_ratios && !one_thread_only;
  if (all_cases)
    for (int n : bench::plan_lengths) wisdom = module_plan(n);
  if (!make_cases(wisdom, lengths) || !check_same_results()) return 1;
  if (all_cases && !bench::prepare_switch_cases()) return 1;

  // Medians of repetitions: the machine is shared and noisy.
  // Short repetitions in random order spread a slow spell over all cases alike.
  char repetitions[] = "--benchmark_repetitions=15";
  char min_time[] = "--benchmark_min_time=0.1";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  rest.insert(rest.begin() + 1, {repetitions, min_time, interleave, aggregates});
  int bench_argc = int(rest.size());
  benchmark::Initialize(&bench_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 1;
  if (fftw3_ratios)
    register_fftw3_ratio_cases();
  else if (!one_thread.empty())
    register_one_thread_cases();
  else if (length_ratios)
    register_length_cases(lengths);
  else
    register_cases(build_ratios);

  bench::MedianReporter reporter(isatty(fileno(stdout))
                                     ? benchmark::ConsoleReporter::OO_ColorTabular
                                     : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (fftw3_ratios) {
    bench::print_fftw3_ratios(reporter.medians(), wisefft_fftw_copy_name(wisefft_running_fftw));
    benchmark::Shutdown();
    return 0;
  }
  if (!one_thread.empty()) {
    std::string file = one_thread + "-" + wisefft_fftw_copy_name(wisefft_running_fftw) + ".txt";
    bench::write_medians(reporter.medians(), file);
    bench::print_one_thread_table(label_of(file), reporter.medians(), beside);
    benchmark::Shutdown();
    return 0;
  }
  if (length_ratios) {
    std::map<int, std::string> steps;
    for (int n : lengths) steps[n] = bench::plan_steps(find_case(n)->plan);
    bench::print_length_ratios(reporter.medians(), wisefft_fftw_copy_name(wisefft_running_fftw),
                               length_seed, drawn, steps);
    benchmark::Shutdown();
    return 0;
  }
  if (build_ratios) {
    bench::print_build_ratios(reporter.medians(), wisefft_fftw_copy_name(wisefft_running_fftw));
    benchmark::Shutdown();
    return 0;
  }
  bench::print_ratio_table(reporter.minimums(), "fastest-repetition", false);
  bench::print_ratio_table(reporter.medians(), "median", true);
  bench::write_medians(reporter.medians(), bench::data_dir() + "medians.txt");
  if (!compare_with.empty()) {
    auto other = bench::read_medians(compare_with);
    if (other.empty())
      std::fprintf(stderr, "bench: no medians in %s\n", compare_with.c_str());
    else
      bench::print_comparison(reporter.medians(), other, compare_with);
  }
  benchmark::Shutdown();
  return 0;
}
