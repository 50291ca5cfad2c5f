// Large transforms on several threads, through FFTW 2's threads library.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "threads.h"

#include <limits.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <time.h>
#include <unistd.h>
#endif

#include "copies.h"
#include "plan_scratch.h"
#include "thread_choice.h"

// FFTW's parallel loops run on a pool of kept threads (fftw/library/thread_pool.c), so
// a loop costs a wake-up, not a thread start. Measured through FFTW_ONE (docs/
// performance.md): on an idle machine four threads pay from 4096 points,
// more than four lose below 2^18 (a busy machine takes their CPUs away mid-share), eight
// pay from there on. That rule gives the most threads a length is worth: no threads
// below WISEFFT_THREADS_FROM points, four up to 64 times that, then one per 8 times that.
// Whether they pay now depends on what else wants the CPUs, so each plan runs on the
// count up to that which its own calls measure fastest (thread_choice.h). A count fixed
// by WISEFFT_THREADS is the rule's, from 32 times WISEFFT_THREADS_FROM with fewer than
// min_cpus CPUs (there a second thread lost up to 65536 points when other work kept the
// CPUs busy), and nothing is measured. The vector copies (fftw/boundary/copies.h) run a
// transform in a part of the baseline's time: there a measured count starts at
// vector_threads_from times WISEFFT_THREADS_FROM, since at 4096 points threads gained
// nothing even on idle CPUs and their trials cost time in company.
// A test build of the module lowers it to run small transforms on threads.
#ifndef WISEFFT_THREADS_FROM
#define WISEFFT_THREADS_FROM 4096
#endif
static const int min_cpus = 4;
static const int vector_threads_from = 4;
static const int small_thread_count = 4;
static const int default_thread_cap = 8;
static const int setting_cap = 64;  // the most WISEFFT_THREADS can ask for

// Threads a large transform may use, and the length from which it uses them; 0 until the
// first transform large enough decides. With WISEFFT_THREADS set the count is fixed;
// otherwise each plan measures which count up to the rule's is fastest (thread_choice.h).
static int thread_limit, threads_from, count_fixed;

// CPUs this process may run on; 1 when that cannot be told.
static int usable_cpus(void) {
  int count = 0;
#if defined(_WIN32)
  DWORD_PTR process, system;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1) ++count;
#else
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    count = CPU_COUNT(&set);
  else  // more CPUs than a cpu_set_t holds
    count = int(sysconf(_SC_NPROCESSORS_ONLN));
#endif
  return count > 0 ? count : 1;
}

// WISEFFT_THREADS as a whole number from 1 on (at most setting_cap); 0 when unset or
// anything else: empty, 0, a sign, other characters, or beyond INT_MAX.
static int threads_setting(void) {
  const char *text = getenv("WISEFFT_THREADS");
  if (!text || !*text) return 0;
  int value = 0;
  for (const char *c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    int digit = *c - '0';
    if (value > (INT_MAX - digit) / 10) return 0;  // checked first: long is 32 bits on Windows
    value = value * 10 + digit;
  }
  if (value < 1) return 0;
  return value < setting_cap ? value : setting_cap;
}

static void choose_threads(void) {
  int cpus = usable_cpus();
  int limit = threads_setting();
  count_fixed = limit != 0;
  if (!limit) limit = cpus < default_thread_cap ? cpus : default_thread_cap;
  if (limit > 1 && wisefft_running_fftw->threads_init() != 0) limit = 1;
  // Measured, a count that loses is left within a few calls, so the length where threads
  // start need not depend on the CPUs, only on the copy; a fixed count keeps the old rule.
  if (count_fixed)
    threads_from = cpus < min_cpus ? 32 * WISEFFT_THREADS_FROM : WISEFFT_THREADS_FROM;
  else if (wisefft_running_fftw != &wisefft_fftw_baseline)
    threads_from = vector_threads_from * WISEFFT_THREADS_FROM;
  else
    threads_from = WISEFFT_THREADS_FROM;
  thread_limit = limit;
}

// Threads a transform of n points is worth, before the limit.
static int threads_for(int n) {
  if (n < threads_from) return 1;
  if (n / 64 < WISEFFT_THREADS_FROM) return small_thread_count;
  return n / (8 * WISEFFT_THREADS_FROM);
}

// Seconds on a monotonic clock.
static double now_seconds(void) {
#if defined(_WIN32)
  static double tick;
  LARGE_INTEGER t;
  if (!tick) {
    QueryPerformanceFrequency(&t);
    tick = 1.0 / double(t.QuadPart);
  }
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) * tick;
#else
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

// Runs plan on `threads` threads and returns how many ran it: a plan that allocates runs
// on threads only with its scratch set aside for them, for the run alone (plan_scratch.h
// says why), and on one thread where there is no room for that.
static int run_on(int threads, fftw_plan plan, fftw_complex *in, fftw_complex *out) {
  if (threads > 1 && plan_allocates_when_run(plan) && !set_scratch_aside(plan, threads))
    threads = 1;
  if (threads > 1) {
    wisefft_running_fftw->threads_one(threads, plan, in, out);
    end_scratch_aside();
  } else {
    wisefft_running_fftw->one(plan, in, out);
  }
  return threads;
}

// A transform long enough for threads: their count, fixed or measured. Out of line, so
// that a short transform's call does not set up this frame.
[[gnu::noinline]] static void run_long_plan(fftw_plan plan, fftw_complex *in, fftw_complex *out) {
  if (!thread_limit) choose_threads();
  int threads = threads_for(plan->n);
  if (threads > thread_limit) threads = thread_limit;
  if (threads <= 1 || count_fixed) {
    run_on(threads, plan, in, out);
    return;
  }
  thread_choice *choice = thread_choice_of(plan, threads);
  double start = now_seconds();
  if (choice->ended > 0) thread_choice_idle(choice, start - choice->ended);
  int picked = thread_choice_pick(choice);
  // A run that fell back to one thread for want of room says nothing of the count picked.
  int ran = run_on(picked, plan, in, out);
  choice->ended = now_seconds();
  if (ran == picked) thread_choice_record(choice, choice->ended - start);
}

void run_plan(fftw_plan plan, fftw_complex *in, fftw_complex *out) {
  if (plan->n < WISEFFT_THREADS_FROM)
    wisefft_running_fftw->one(plan, in, out);
  else
    run_long_plan(plan, in, out);
}
