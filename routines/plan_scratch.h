// Plans that allocate memory every time they run.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_PLAN_SCRATCH_H
#define WISEFFT_PLAN_SCRATCH_H

#include <fftw.h>

// Whether a run of plan allocates scratch: true when it has a Rader node (a prime factor
// of 17 or more) anywhere in its tree, or a generic node (in a vector copy, only one of
// radix 100 or more). Out of memory on a worker
// there is no way back to the caller (fftw/boundary/memory.h), so such a plan runs on threads only
// with its scratch set aside first (set_scratch_aside).
bool plan_allocates_when_run(fftw_plan plan);

// Before a run of plan on `threads` threads, the calling thread included: sets aside room
// for all the scratch the threads can hold at once (fftw/boundary/memory.h). False, with nothing
// set aside, when malloc has no room for it (no kept plan gives way for a speed-up), or
// when the plan has a node whose scratch is not known: the plan runs on one thread then,
// where running out fails the call as before. end_scratch_aside frees the room after the
// run.
bool set_scratch_aside(fftw_plan plan, int threads);
void end_scratch_aside(void);

#endif
