// The plans made in this process, most recently used first, at most KEPT_PLANS_MAX.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "kept_plans.h"

#include <string.h>

#include "copies.h"
#include "memory.h"
#include "routines.h"
#include "thread_choice.h"

// The key is what the library's wisdom is keyed by; the flags are always the same.
struct kept_plan {
  int n, dir, istride, ostride;
  fftw_plan plan;
};

static kept_plan kept[KEPT_PLANS_MAX];
static int kept_count = 0;

// Moves entry i to the front, the place of the most recently used plan.
static void move_to_front(int i) {
  kept_plan k = kept[i];
  memmove(&kept[1], &kept[0], size_t(i) * sizeof kept[0]);
  kept[0] = k;
}

fftw_plan find_kept_plan(int n, int dir, int istride, int ostride) {
  for (int i = 0; i < kept_count; ++i) {
    const kept_plan &k = kept[i];
    if (k.n == n && k.dir == dir && k.istride == istride && k.ostride == ostride) {
      move_to_front(i);
      return kept[0].plan;
    }
  }
  return nullptr;
}

void keep_plan(fftw_plan plan, int n, int dir, int istride, int ostride) {
  // The last entry is the least recently used. The current plan is the newest one, or one
  // that a lookup has moved to the front since, so it is never the one dropped.
  if (kept_count == KEPT_PLANS_MAX) {
    forget_thread_choice(kept[--kept_count].plan);
    wisefft_running_fftw->destroy_plan(kept[kept_count].plan);
  }
  kept[kept_count++] = kept_plan{n, dir, istride, ostride, plan};
  move_to_front(kept_count - 1);
  while (kept_count > 1 && wisefft_fftw_bytes_held() > KEPT_PLANS_BUDGET) {
    forget_thread_choice(kept[--kept_count].plan);
    wisefft_running_fftw->destroy_plan(kept[kept_count].plan);
  }
}

// Called from inside the library, in the middle of making a plan or running one: what it
// works on is neither kept yet (a new plan) nor released (the current one), and the
// tables and Rader data the released plan shares with it are counted references.
bool release_unused_kept_plan(void) {
  for (int i = kept_count - 1; i >= 0; --i) {
    if (kept[i].plan == current_plan) continue;
    fftw_plan plan = kept[i].plan;
    memmove(&kept[i], &kept[i + 1], size_t(kept_count - 1 - i) * sizeof kept[0]);
    --kept_count;
    forget_thread_choice(plan);  // a static table: nothing to allocate here
    wisefft_running_fftw->destroy_plan(plan);
    return true;
  }
  return false;
}

#ifdef WISEFFT_FUZZ_HOOKS
// Fuzzing replays many fresh module states in one process; never part of the shipped module.
void forget_kept_plans(void) {
  for (int i = 0; i < kept_count; ++i) {
    forget_thread_choice(kept[i].plan);
    wisefft_running_fftw->destroy_plan(kept[i].plan);
  }
  kept_count = 0;
  current_plan = nullptr;
}
#endif
