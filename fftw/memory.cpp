// The library's allocation and fatal-error hooks, and the recovery points they return to.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "memory.h"

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

bool (*fftw_release_memory)(void) = nullptr;

// The innermost point, and the thread that set the outermost one. Routines run on one
// thread at a time; only the library's workers call the hooks from others.
static fftw_recovery *innermost = nullptr;
#if defined(_WIN32)
static DWORD calling_thread;
static bool on_calling_thread(void) { return GetCurrentThreadId() == calling_thread; }
static void set_calling_thread(void) { calling_thread = GetCurrentThreadId(); }
#else
static pthread_t calling_thread;
static bool on_calling_thread(void) { return pthread_equal(pthread_self(), calling_thread); }
static void set_calling_thread(void) { calling_thread = pthread_self(); }
#endif

static int jump_reason;
static char error_text[256];

// Workers allocate too (a share of a threaded transform may), so the count is atomic.
static std::atomic<size_t> bytes_held{0};

size_t fftw_bytes_held(void) { return bytes_held.load(std::memory_order_relaxed); }

static size_t block_size(void *p) {
#if defined(_WIN32)
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

#ifdef WISEFFT_ALLOCATION_FAULTS
// Test builds only: WISEFFT_FAIL_ALLOCATIONS="first" or "first,count" makes the library's
// allocation attempts number first to first + count - 1 (all from first on without a
// count) of every routine call fail as if malloc had, counted from 1 at the call's first
// recovery point.
static long attempts, fail_first, fail_count;
static void read_fault_setting(void) {
  attempts = 0;
  fail_first = fail_count = 0;
  const char *s = getenv("WISEFFT_FAIL_ALLOCATIONS");
  if (!s || !*s) return;
  char *end;
  fail_first = strtol(s, &end, 10);
  fail_count = *end == ',' ? strtol(end + 1, nullptr, 10) : -1;
}
static void *try_malloc(size_t n) {
  if (innermost && on_calling_thread()) {
    long a = ++attempts;
    if (fail_first > 0 && a >= fail_first && (fail_count < 0 || a < fail_first + fail_count))
      return nullptr;
  }
  return malloc(n);
}
#else
static void read_fault_setting(void) {}
static void *try_malloc(size_t n) { return malloc(n); }
#endif

void fftw_recovery_push(fftw_recovery *r) {
  if (!innermost) {
    set_calling_thread();
    read_fault_setting();
  }
  r->outer = innermost;
  innermost = r;
}

void fftw_recovery_pop(fftw_recovery *r) { innermost = r->outer; }

[[noreturn]] static void jump(int reason) {
  fftw_recovery *r = innermost;
  innermost = r->outer;
  jump_reason = reason;
  longjmp(r->to, reason);
}

void fftw_recovery_resume(void) { jump(jump_reason); }

int fftw_recovery_reason(void) { return jump_reason; }
const char *fftw_error_text(void) { return error_text; }

// Never returns null: almost no caller in the library checks.
static void *allocate(size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void *p = try_malloc(n)) {
      bytes_held.fetch_add(block_size(p), std::memory_order_relaxed);
      return p;
    }
    // A worker has nowhere to return to, and releasing plans there would race with the
    // calling thread: transforms that allocate never run on workers (routines/threads.cpp),
    // so this ends the process only as the library itself would have.
    if (!innermost || !on_calling_thread()) break;
    if (fftw_release_memory && fftw_release_memory()) continue;
    jump(fftw_out_of_memory);
  }
  fflush(stdout);
  fputs("fftw: fftw_malloc: out of memory\n", stderr);
  exit(EXIT_FAILURE);
}

static void release(void *p) {
  bytes_held.fetch_sub(block_size(p), std::memory_order_relaxed);
  free(p);
}

// The library's own bugs; after one, its state is in doubt, but the session is worth
// more than the call. On a worker the library ends the process as it always did.
static void library_error(const char *text) {
  if (!innermost || !on_calling_thread()) return;
  snprintf(error_text, sizeof error_text, "%s", text);
  size_t length = strlen(error_text);
  if (length && error_text[length - 1] == '\n') error_text[length - 1] = '\0';
  jump(fftw_library_error);
}

void install_fftw_memory_hooks(const fftw_build *b) {
  *b->malloc_hook = allocate;
  *b->free_hook = release;
  *b->die_hook = library_error;
}
