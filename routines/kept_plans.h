// The plans made in this process, kept so that planning a key again costs no planning.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_KEPT_PLANS_H
#define WISEFFT_KEPT_PLANS_H

#include <fftw.h>

// How many plans are kept at most. A plan costs about its twiddle tables, 16 bytes a
// point, shared between the two directions of one length (plus a few hundred bytes): 16
// plans are 8 lengths in both directions, which covers a script's working set of
// lengths, directions and strides, and stays within 128 MiB even at 2^20 points.
#define KEPT_PLANS_MAX 16

// The kept plan of this key, now the most recently used one; null when none is kept.
fftw_plan find_kept_plan(int n, int dir, int istride, int ostride);
// Keeps a new plan of a key not kept yet as the most recently used one. With the set full,
// the least recently used plan is dropped and destroyed first.
void keep_plan(fftw_plan plan, int n, int dir, int istride, int ostride);

#ifdef WISEFFT_FUZZ_HOOKS
// Destroys every kept plan and leaves no current plan. Fuzz builds only.
void forget_kept_plans(void);
#endif

#endif
