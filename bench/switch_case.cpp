// Switching between plans already made, and a filter loop that switches twice a signal.
//
// plan/switch/N: FFTW_MAKE_PLAN alternating between (N, -1) and (N, +1), both made before;
// one iteration is one switch. raw/N at the lengths the transform cases lack: one
// transform, for scale. filter/module/N: per signal, through the host, a forward plan and
// transform, a multiply by a filter, a backward plan and transform; filter/raw/N: the two
// transforms and the multiply by FFTW 2 directly, into arrays made once.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "bench.h"
#include "minihost.h"

namespace bench {

const std::vector<int> switch_lengths = {64, 4096, 17 * 64};
const std::vector<int> filter_lengths = {4096, 17 * 64};

namespace {

using minihost::VarPtr;
using cdouble = std::complex<double>;

// One length: the module's plan arguments for both directions, a signal, a filter that
// keeps the lower half of the spectrum, and the direct plans with their arrays.
struct Length {
  int n;
  PlanArgs forward, backward;
  VarPtr signal;
  std::vector<cdouble> gain, direct_in, direct_mid, direct_out;
  fftw_plan direct_forward = nullptr, direct_backward = nullptr;
  double switch_seconds = 0;  // one switch, measured once before the cases run
  explicit Length(int length) : n(length), forward(length, -1), backward(length, 1) {
    signal = minihost::make_array(minihost::DComplex, {n});
    for (int k = 0; k < n; ++k) {
      cdouble x(std::sin(0.1 * k), std::cos(0.37 * k));
      minihost::set_element(*signal, size_t(k), x);
      direct_in.push_back(x);
      gain.push_back(k < n / 4 || k > n - n / 4 ? 1.0 / n : 0.0);
    }
    direct_mid.resize(size_t(n));
    direct_out.resize(size_t(n));
  }
};
std::map<int, std::unique_ptr<Length>> lengths;

bool call(const char *name, const std::vector<minihost::Variable *> &args,
          minihost::CallResult *r) {
  *r = minihost::call(name, args);
  if (!r->ok()) std::fprintf(stderr, "bench: %s: %s\n", name, r->error.c_str());
  return r->ok();
}

fftw_complex *as_fftw(std::vector<cdouble> &v) {
  return reinterpret_cast<fftw_complex *>(v.data());
}

// The multiply the host would do on the transformed signal, in place.
void multiply(const std::vector<cdouble> &gain, cdouble *y) {
  for (size_t k = 0; k < gain.size(); ++k) y[k] *= gain[k];
}

// A case whose one call takes a large part of a second runs as few times as a cold plan.
void few_runs_if_slow(benchmark::internal::Benchmark *b, double seconds, int runs,
                      int repetitions) {
  if (seconds > 0.05) b->Iterations(runs)->Repetitions(repetitions);
}

void plan_switch(benchmark::State &state, const Length *l) {
  run_on_one_cpu();
  const std::vector<minihost::Variable *> args[2] = {l->forward.args(), l->backward.args()};
  int which = 0;
  for (auto _ : state) {
    minihost::CallResult r = minihost::call("FFTW_MAKE_PLAN", args[which]);
    benchmark::DoNotOptimize(r.value.get());
    if (!r.ok()) {
      state.SkipWithError(r.error.c_str());
      break;
    }
    which ^= 1;
  }
}

void raw_one(benchmark::State &state, Length *l) {
  run_on_one_cpu();
  for (auto _ : state) {
    fftw_one(l->direct_forward, as_fftw(l->direct_in), as_fftw(l->direct_out));
    benchmark::DoNotOptimize(l->direct_out.data());
    benchmark::ClobberMemory();
  }
}

void filter_module(benchmark::State &state, const Length *l) {
  run_where_the_module_runs(l->n);
  const std::vector<minihost::Variable *> forward = l->forward.args(),
                                          backward = l->backward.args();
  for (auto _ : state) {
    minihost::CallResult plan, y, z;
    bool ok = call("FFTW_MAKE_PLAN", forward, &plan) && call("FFTW_ONE", {l->signal.get()}, &y);
    if (ok) multiply(l->gain, reinterpret_cast<cdouble *>(y.value->data.data()));
    ok = ok && call("FFTW_MAKE_PLAN", backward, &plan) && call("FFTW_ONE", {y.value.get()}, &z);
    if (!ok) {
      state.SkipWithError("a call failed");
      break;
    }
    benchmark::DoNotOptimize(z.value.get());
  }
}

void filter_raw(benchmark::State &state, Length *l) {
  run_on_one_cpu();
  for (auto _ : state) {
    fftw_one(l->direct_forward, as_fftw(l->direct_in), as_fftw(l->direct_mid));
    multiply(l->gain, l->direct_mid.data());
    fftw_one(l->direct_backward, as_fftw(l->direct_mid), as_fftw(l->direct_out));
    benchmark::DoNotOptimize(l->direct_out.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

bool prepare_switch_cases() {
  std::vector<int> all = switch_lengths;
  all.insert(all.end(), filter_lengths.begin(), filter_lengths.end());
  for (int n : all) {
    if (lengths.count(n)) continue;
    Length *l = (lengths[n] = std::make_unique<Length>(n)).get();
    minihost::CallResult r;
    std::fprintf(stderr, "bench: planning n = %d, both directions\n", n);
    if (!call("FFTW_MAKE_PLAN", l->forward.args(), &r) ||
        !call("FFTW_MAKE_PLAN", l->backward.args(), &r))
      return false;
    // The direct plans from the module's wisdom: the same plans.
    fftw_import_wisdom_from_string(r.value->strings.at(0).c_str());
    std::vector<cdouble> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (fftw_direction dir : {FFTW_FORWARD, FFTW_BACKWARD})
      (dir == FFTW_FORWARD ? l->direct_forward : l->direct_backward) = fftw_create_plan_specific(
          n, dir, FFTW_MEASURE | FFTW_USE_WISDOM, as_fftw(a), 1, as_fftw(b), 1);
    // One switch back, timed, to tell cases of microseconds from cases of seconds.
    auto start = std::chrono::steady_clock::now();
    if (!call("FFTW_MAKE_PLAN", l->forward.args(), &r)) return false;
    l->switch_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return true;
}

void register_switch_cases(int slow_repetitions) {
  using benchmark::RegisterBenchmark;
  for (int n : switch_lengths) {
    Length *l = lengths.at(n).get();
    std::string at = "/" + std::to_string(n);
    auto *b = RegisterBenchmark(("plan/switch" + at).c_str(), plan_switch, l);
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);
    few_runs_if_slow(b, l->switch_seconds, 2, slow_repetitions);
    bool has_raw = false;
    for (int t : transform_lengths) has_raw = has_raw || t == n;
    if (!has_raw)
      RegisterBenchmark(("raw" + at).c_str(), raw_one, l)
          ->Unit(benchmark::kMicrosecond)
          ->ComputeStatistics("min", minimum);
  }
  for (int n : filter_lengths) {
    Length *l = lengths.at(n).get();
    std::string at = "/" + std::to_string(n);
    auto *b = RegisterBenchmark(("filter/module" + at).c_str(), filter_module, l);
    b->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", minimum);
    few_runs_if_slow(b, l->switch_seconds, 1, slow_repetitions);
    RegisterBenchmark(("filter/raw" + at).c_str(), filter_raw, l)
        ->Unit(benchmark::kMicrosecond)
        ->ComputeStatistics("min", minimum);
  }
}

}  // namespace bench
