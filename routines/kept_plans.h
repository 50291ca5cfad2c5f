// The plans made in this process, kept so that planning a key again costs no planning.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_KEPT_PLANS_H
#define WISEFFT_KEPT_PLANS_H

#include <fftw.h>
#include <stddef.h>

// How many plans are kept at most: 16 plans are 8 lengths in both directions, which
// covers a script's working set of lengths, directions and strides.
#define KEPT_PLANS_MAX 16
// And what the library may hold at most (wisefft_fftw_bytes_held: the kept plans and the
// wisdom) before the least recently used plan goes, the current one aside. A plan holds
// its twiddle tables, which the two directions of a length share only where they chose
// the same radices, so plans near 2^20 points hold the most (docs/performance.md gives
// what 16 of them hold): 128 MiB keeps about a dozen of those, and any number of plans of
// the lengths scripts mostly use, out of the way of the user's arrays.
#define KEPT_PLANS_BUDGET (size_t(128) << 20)

// The kept plan of this key, now the most recently used one; null when none is kept.
fftw_plan find_kept_plan(int n, int dir, int istride, int ostride);
// Keeps a new plan of a key not kept yet as the most recently used one. With the set full,
// the least recently used plan is dropped and destroyed first; then, while the library
// holds more than KEPT_PLANS_BUDGET, the least recently used of the others.
void keep_plan(fftw_plan plan, int n, int dir, int istride, int ostride);
// For the allocation hook: destroys the least recently used kept plan that is not
// current_plan; false when there is none.
bool release_unused_kept_plan(void);

#ifdef WISEFFT_FUZZ_HOOKS
// Destroys every kept plan and leaves no current plan. Fuzz builds only.
void forget_kept_plans(void);
#endif

#endif
