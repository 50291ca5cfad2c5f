// Plans that allocate memory every time they run.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_PLAN_SCRATCH_H
#define WISEFFT_PLAN_SCRATCH_H

#include <fftw.h>

// Whether a run of plan allocates scratch: true when it has a generic node or a Rader
// node (a prime factor of 17 or more) anywhere in its tree. Such plans run on one thread
// (threads.cpp): out of memory on a worker there is no way back to the caller
// (fftw/memory.h), and their threaded runs gain little (docs/performance.md, "Plans
// that allocate when they run").
bool plan_allocates_when_run(fftw_plan plan);

#endif
