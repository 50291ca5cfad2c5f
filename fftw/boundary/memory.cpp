// The library's allocation and fatal-error hooks, and the recovery points they return to.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "memory.h"

#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

bool (*wisefft_release_memory)(void) = nullptr;

// The innermost point, and the thread that set the outermost one. Routines run on one
// thread at a time; only the library's workers call the hooks from others.
static wisefft_recovery *innermost = nullptr;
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

size_t wisefft_fftw_bytes_held(void) { return bytes_held.load(std::memory_order_relaxed); }

static size_t block_size(void *p) {
#if defined(_WIN32)
  return _msize(p);
#else
  return malloc_usable_size(p);
#endif
}

// 32-bit Windows' malloc aligns to 8 bytes only, so up to half the 32-byte vector loads of
// the library's twiddle tables and buffers would cross a cache line: there the library's
// blocks start 32 bytes aligned, the byte before each saying how far in from malloc's
// block it starts. Elsewhere malloc's block is the library's.
#if defined(_WIN32) && !defined(_WIN64)
static const size_t block_align = 32;
static void *library_block(void *raw) {
  char *p = static_cast<char *>(raw);
  size_t in = block_align - uintptr_t(p) % block_align;  // 1 to 32
  p[in - 1] = static_cast<char>(in);
  return p + in;
}
static void *malloc_block(void *p) {
  unsigned char *q = static_cast<unsigned char *>(p);
  return q - q[-1];
}
#else
static const size_t block_align = 0;
static void *library_block(void *raw) { return raw; }
static void *malloc_block(void *p) { return p; }
#endif

// While room is set aside (wisefft_set_aside): the hook serves from it and neither jumps nor
// releases. Set and cleared on the calling thread while no worker runs a share; workers
// see it through the pool's own ordering of its loops.
static std::atomic<bool> aside_active{false};

#ifdef WISEFFT_ALLOCATION_FAULTS
// Test builds only: WISEFFT_FAIL_ALLOCATIONS="first" or "first,count" makes the library's
// allocation attempts number first to first + count - 1 (all from first on without a
// count) of every routine call fail as if malloc had, counted from 1 at the call's first
// recovery point. Attempts on the library's worker threads count while room is set
// aside for their run (in whatever order the threads make them), and only then.
// WISEFFT_FATAL_ALLOCATION="n" instead makes attempt n raise the library's fatal error, as
// its own checks do (fftw_die), with the text fatal_fault_text.
static std::atomic<long> attempts;
static long fail_first, fail_count, fatal_at;
static const char fatal_fault_text[] = "a fatal error raised by the test build\n";
static void library_error(const char *text);
static void read_fault_setting(void) {
  attempts = 0;
  fail_first = fail_count = 0;
  const char *fatal = getenv("WISEFFT_FATAL_ALLOCATION");
  fatal_at = fatal ? strtol(fatal, nullptr, 10) : 0;
  const char *s = getenv("WISEFFT_FAIL_ALLOCATIONS");
  if (!s || !*s) return;
  char *end;
  fail_first = strtol(s, &end, 10);
  fail_count = *end == ',' ? strtol(end + 1, nullptr, 10) : -1;
}
static void *try_malloc(size_t n) {
  if (innermost && (aside_active.load(std::memory_order_relaxed) || on_calling_thread())) {
    long a = ++attempts;
    if (a == fatal_at) {
      library_error(fatal_fault_text);  // returns only where the library would end the process
      fflush(stdout);
      fprintf(stderr, "fftw: %s", fatal_fault_text);
      exit(EXIT_FAILURE);
    }
    if (fail_first > 0 && a >= fail_first && (fail_count < 0 || a < fail_first + fail_count))
      return nullptr;
  }
  return malloc(n);
}
#else
static void read_fault_setting(void) {}
static void *try_malloc(size_t n) { return malloc(n); }
#endif

// The room set aside, in one allocation: a flag per block (1 while taken), then the
// blocks, the smaller size first, so that the first free block large enough is the
// smallest. Taking and giving back are a compare and exchange and a store on a block's
// flag; they happen only when malloc has failed.
static void *aside_memory;
static unsigned char *aside_taken;
static char *aside_base;
static wisefft_blocks aside_kinds[2];
static size_t aside_end;  // bytes of blocks

static char *aside_block(size_t i) {
  if (i < aside_kinds[0].count) return aside_base + i * aside_kinds[0].bytes;
  return aside_base + aside_kinds[0].count * aside_kinds[0].bytes +
         (i - aside_kinds[0].count) * aside_kinds[1].bytes;
}

static void *take_set_aside(size_t n) {
  size_t i = 0;
  for (const wisefft_blocks &kind : aside_kinds) {
    for (size_t end = i + kind.count; i < end; ++i) {
      unsigned char free_flag = 0;
      if (n <= kind.bytes && __atomic_compare_exchange_n(&aside_taken[i], &free_flag, 1, false,
                                                         __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return aside_block(i);
    }
  }
  return nullptr;
}

// Whether p was a block of the room set aside; if so, it is free again.
static bool give_back(void *p) {
  uintptr_t at = uintptr_t(p), base = uintptr_t(aside_base);
  if (at < base || at >= base + aside_end) return false;
  size_t offset = at - base, first = aside_kinds[0].count * aside_kinds[0].bytes;
  size_t i = offset < first ? offset / aside_kinds[0].bytes
                            : aside_kinds[0].count + (offset - first) / aside_kinds[1].bytes;
  __atomic_store_n(&aside_taken[i], 0, __ATOMIC_RELEASE);
  return true;
}

// bytes rounded up to `align`, added to *total; false on overflow.
static bool add_blocks(wisefft_blocks *kind, size_t align, size_t *total) {
  if (kind->bytes > SIZE_MAX - align) return false;
  kind->bytes = (kind->bytes + align - 1) / align * align;
  if (kind->count && kind->bytes > (SIZE_MAX - *total) / kind->count) return false;
  *total += kind->count * kind->bytes;
  return true;
}

bool wisefft_set_aside(wisefft_blocks first, wisefft_blocks second) {
  const size_t align = 16;  // what malloc gives, at least
  if (!first.count || !first.bytes) first = wisefft_blocks{0, align};
  if (!second.count || !second.bytes) second = wisefft_blocks{0, align};
  if (second.bytes < first.bytes) {
    wisefft_blocks t = first;
    first = second;
    second = t;
  }
  size_t blocks = first.count + second.count, bytes = 0;
  if (blocks < first.count) return false;
  if (!blocks) return true;
  size_t flags = (blocks + align - 1) / align * align;
  if (flags < blocks || !add_blocks(&first, align, &bytes) || !add_blocks(&second, align, &bytes) ||
      bytes > SIZE_MAX - flags)
    return false;
  void *p = try_malloc(flags + bytes);
  if (!p) return false;
  aside_memory = p;
  aside_taken = static_cast<unsigned char *>(p);
  memset(aside_taken, 0, blocks);
  aside_base = static_cast<char *>(p) + flags;
  aside_kinds[0] = first;
  aside_kinds[1] = second;
  aside_end = bytes;
  aside_active.store(true, std::memory_order_relaxed);
  return true;
}

void wisefft_end_set_aside(void) {
  if (!aside_active.load(std::memory_order_relaxed)) return;
  aside_active.store(false, std::memory_order_relaxed);
  free(aside_memory);
  aside_memory = nullptr;
  aside_taken = nullptr;
  aside_base = nullptr;
  aside_end = 0;
}

void wisefft_recovery_push(wisefft_recovery *r) {
  if (!innermost) {
    set_calling_thread();
    read_fault_setting();
  }
  r->outer = innermost;
  innermost = r;
}

void wisefft_recovery_pop(wisefft_recovery *r) { innermost = r->outer; }

[[noreturn]] static void jump(int reason) {
  wisefft_recovery *r = innermost;
  innermost = r->outer;
  jump_reason = reason;
  longjmp(r->to, reason);
}

void wisefft_recovery_resume(void) { jump(jump_reason); }

int wisefft_recovery_reason(void) { return jump_reason; }
const char *wisefft_fftw_error_text(void) { return error_text; }

// Never returns null: almost no caller in the library checks.
static void *allocate(size_t n) {
  if (n == 0) n = 1;
  // Too large with the room for alignment: malloc's failure, as for any block too large.
  size_t with_room = n > SIZE_MAX - block_align ? SIZE_MAX : n + block_align;
  for (;;) {
    if (void *p = try_malloc(with_room)) {
      bytes_held.fetch_add(block_size(p), std::memory_order_relaxed);
      return library_block(p);
    }
    // In a threaded run neither the caller nor a worker may leave the library, and
    // releasing plans would race with the threads: the room set aside for it serves. More
    // than its bound, or a worker's failure in a run with nothing set aside (transforms
    // that allocate get room set aside or run on one thread, routines/threads.cpp), ends
    // the process only as the library itself would have.
    if (aside_active.load(std::memory_order_relaxed)) {
      if (void *p = take_set_aside(n)) return p;
      break;
    }
    if (!innermost || !on_calling_thread()) break;
    if (wisefft_release_memory && wisefft_release_memory()) continue;
    jump(wisefft_out_of_memory);
  }
  fflush(stdout);
  fputs("fftw: fftw_malloc: out of memory\n", stderr);
  exit(EXIT_FAILURE);
}

static void release(void *p) {
  if (give_back(p)) return;
  p = malloc_block(p);
  bytes_held.fetch_sub(block_size(p), std::memory_order_relaxed);
  free(p);
}

// The library's own bugs; after one, its state is in doubt, but the session is worth
// more than the call. On a worker, or while threads run, the library ends the process as
// it always did.
static void library_error(const char *text) {
  if (!innermost || !on_calling_thread() || aside_active.load(std::memory_order_relaxed)) return;
  snprintf(error_text, sizeof error_text, "%s", text);
  size_t length = strlen(error_text);
  if (length && error_text[length - 1] == '\n') error_text[length - 1] = '\0';
  jump(wisefft_library_error);
}

void install_fftw_memory_hooks(const wisefft_fftw_copy *b) {
  *b->malloc_hook = allocate;
  *b->free_hook = release;
  *b->die_hook = library_error;
}
