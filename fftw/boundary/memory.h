// Running out of memory inside the library. Each FFTW build's fftw_malloc would end the
// process when malloc fails; the module's hook, installed in the build chosen before its
// first call, first frees what the routines can spare (kept plans), retries, and when
// nothing is left jumps back to the routine that called the library, which fails its host
// call. The library's other fatal errors (its own bugs) take the same way back.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_FFTW_MEMORY_H
#define WISEFFT_FFTW_MEMORY_H

#include <setjmp.h>
#include <stddef.h>

#include "copies.h"

// Where a failed allocation returns to. Points nest: a routine sets one before it calls
// the library, and code that holds something across a library call (a lock, a file, a
// buffer) sets its own inside, releases what it holds and goes on to the outer one.
struct wisefft_recovery {
  jmp_buf to;
  wisefft_recovery *outer;
};

// Why setjmp returned a second time.
enum { wisefft_out_of_memory = 1, wisefft_library_error = 2 };

// Makes r the innermost point; call setjmp(r->to) right after. A routine's own point
// (the first) also ties the points to the calling thread: the library's worker threads
// never jump.
void wisefft_recovery_push(wisefft_recovery *r);
// Ends r, the innermost point, on the way out without a failure.
void wisefft_recovery_pop(wisefft_recovery *r);
// From a point's handler, once it has released what it held: on to the next point out,
// with the same reason. The jump has already ended the point it landed at.
[[noreturn]] void wisefft_recovery_resume(void);
// The reason of the last jump, and the library's message when that was
// wisefft_library_error (without its newline).
int wisefft_recovery_reason(void);
const char *wisefft_fftw_error_text(void);

// Called when malloc fails, on the calling thread only, before the hook gives up: frees
// something the library holds and returns true, or returns false when nothing is left.
extern bool (*wisefft_release_memory)(void);

// Room set aside for a run of the library on several threads, where an allocation that
// fails has nowhere to go: blocks of one or two sizes, from which the hook serves, on any
// thread, what malloc cannot (the smallest free block that is large enough), until
// wisefft_end_set_aside. Meanwhile the hook neither jumps nor releases anything (the library
// runs on other threads too). Called on the calling thread before the threads start;
// false, with nothing set aside, when malloc has no room for it: the caller may run on
// one thread instead, so the room costs no kept plan.
struct wisefft_blocks {
  size_t count, bytes;
};
bool wisefft_set_aside(wisefft_blocks first, wisefft_blocks second);
// After the run: every block taken has been given back (the library frees its scratch
// before the codelet that took it returns). Nothing to do when nothing was set aside.
void wisefft_end_set_aside(void);

// Bytes the library holds now through its allocator, the allocator's rounding included.
size_t wisefft_fftw_bytes_held(void);

// Installs the hooks in build b; before b's first call.
void install_fftw_memory_hooks(const wisefft_fftw_copy *b);

#endif
