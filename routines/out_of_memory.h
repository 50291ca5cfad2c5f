// The routines' side of running out of memory in the library (fftw/boundary/memory.h).
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_OUT_OF_MEMORY_H
#define WISEFFT_OUT_OF_MEMORY_H

// Gives the running FFTW copy the module's hooks, the kept plans to release; once.
void install_memory_hooks(void);
// From a routine's recovery handler: fails the host call. Out of memory, with `need`, the
// routine's need ("Not enough memory to ..."); a fault of the library's own, with its
// message.
[[noreturn]] void fail_library_call(const char *need);

#endif
