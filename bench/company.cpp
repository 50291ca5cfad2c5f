// One host session that runs FFTW_ONE again and again, as a script does, for the cases of
// sessions in company (bench/company runs several at once): it plans n once, then calls
// FFTW_ONE on a new result each time for a given time, and between calls, if asked, runs
// array work of its own on an OpenMP team, as a host whose arithmetic is parallel does
// (the runtime's default waiting: its threads spin a while after each region).
//
//   wisefft_company N SECONDS [OMP_THREADS [START]]
//     START  CLOCK_REALTIME seconds to wait for after planning, so that sessions started
//            together begin their loops together (0: at once)
// Prints "calls C call_us T iteration_us I": the mean time of one FFTW_ONE and of one
// pass of the loop (the call and the array work).
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "bench.h"
#include "minihost.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_between(clock_type::time_point a, clock_type::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The host's own arithmetic on the last result: magnitudes, a running scale, twice over
// the array, on `threads` OpenMP threads.
double array_work(const minihost::Variable &y, std::vector<double> &scratch, int threads) {
  const auto *z = reinterpret_cast<const std::complex<double> *>(y.data.data());
  long n = long(scratch.size());
  double sum = 0;
#pragma omp parallel for num_threads(threads) reduction(+ : sum) schedule(static)
  for (long i = 0; i < n; ++i) {
    double m = std::abs(z[i]);
    scratch[size_t(i)] = std::sqrt(m + 1.0) * std::log1p(m);
    sum += scratch[size_t(i)];
  }
#pragma omp parallel for num_threads(threads) schedule(static)
  for (long i = 0; i < n; ++i) scratch[size_t(i)] = scratch[size_t(i)] / (sum + 1.0);
  return sum;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wisefft_company N SECONDS [OMP_THREADS [START]]\n");
    return 2;
  }
  int n = std::atoi(argv[1]);
  double seconds = std::atof(argv[2]);
  int omp_threads = argc > 3 ? std::atoi(argv[3]) : 0;
  double start_at = argc > 4 ? std::atof(argv[4]) : 0;
  if (n < 1 || seconds <= 0) return 2;

  int load_result = 0;
  std::string error;
  if (!minihost::load_module(minihost::default_module_path(), &load_result, &error)) {
    std::fprintf(stderr, "wisefft_company: %s\n", error.c_str());
    return 1;
  }
  bench::PlanArgs plan(n, -1);
  minihost::CallResult r = minihost::call("FFTW_MAKE_PLAN", plan.args());
  if (!r.ok()) {
    std::fprintf(stderr, "wisefft_company: FFTW_MAKE_PLAN: %s\n", r.error.c_str());
    return 1;
  }
  minihost::VarPtr x = minihost::make_array(minihost::DComplex, {n});
  for (int k = 0; k < n; ++k)
    minihost::set_element(*x, size_t(k), std::complex<double>(std::sin(0.1 * k), 0.3));
  std::vector<double> scratch(static_cast<size_t>(n));
  double checksum = 0;
  if (omp_threads > 0) checksum += array_work(*x, scratch, omp_threads);  // the team starts

  if (start_at > 0) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    double wait = start_at - (double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }

  long calls = 0;
  double in_calls = 0;
  auto begin = clock_type::now(), end = begin;
  while (seconds_between(begin, end) < seconds) {
    auto before = clock_type::now();
    r = minihost::call("FFTW_ONE", {x.get()});
    auto after = clock_type::now();
    if (!r.ok()) {
      std::fprintf(stderr, "wisefft_company: FFTW_ONE: %s\n", r.error.c_str());
      return 1;
    }
    in_calls += seconds_between(before, after);
    ++calls;
    if (omp_threads > 0) checksum += array_work(*r.value, scratch, omp_threads);
    end = clock_type::now();
  }
  std::printf("calls %ld call_us %.3f iteration_us %.3f checksum %g\n", calls,
              in_calls / double(calls) * 1e6, seconds_between(begin, end) / double(calls) * 1e6,
              checksum);
  return 0;
}
