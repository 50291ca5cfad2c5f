// Large transforms on several threads, through FFTW 2's threads library.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "threads.h"

#include <fftw_threads.h>
#include <limits.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sched.h>
#include <unistd.h>
#endif

// FFTW starts and joins its threads anew in each of its thread loops, so a thread needs
// a large share to pay. Measured on 15 CPUs: two to four threads pay from 2^16-2^17
// points, eight from 2^18-2^19, more than eight never; on two busy CPUs a second thread
// loses a little up to 2^19. One thread per 65536 points stays on the safe side.
// A test build of the module lowers this to run small transforms on threads.
#ifndef WISEFFT_POINTS_PER_THREAD
#define WISEFFT_POINTS_PER_THREAD 65536
#endif
static const int default_thread_cap = 8;
static const int setting_cap = 64;  // the most WISEFFT_THREADS can ask for

// Threads a large transform may use; 0 until the first transform large enough decides.
static int thread_limit;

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

static int choose_thread_limit(void) {
  int limit = threads_setting();
  if (!limit) {
    limit = usable_cpus();
    if (limit > default_thread_cap) limit = default_thread_cap;
  }
  if (limit > 1 && fftw_threads_init() != 0) limit = 1;
  return limit;
}

void run_plan(fftw_plan plan, fftw_complex *in, fftw_complex *out) {
  int threads = plan->n / WISEFFT_POINTS_PER_THREAD;
  if (threads > 1) {
    if (!thread_limit) thread_limit = choose_thread_limit();
    if (threads > thread_limit) threads = thread_limit;
  }
  if (threads > 1)
    fftw_threads_one(threads, plan, in, out);
  else
    fftw_one(plan, in, out);
}
