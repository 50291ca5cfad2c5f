// Plans that allocate memory every time they run: FFTW 2's generic and Rader codelets take
// their scratch from fftw_malloc at each call.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "plan_scratch.h"

static bool node_allocates(const fftw_plan_node *node) {
  while (node) {
    switch (node->type) {
      case FFTW_TWIDDLE: node = node->nodeu.twiddle.recurse; break;
      case FFTW_GENERIC:
      case FFTW_RADER: return true;
      default: return false;  // FFTW_NOTW ends the tree; the real types are not complex plans'
    }
  }
  return false;
}

bool plan_allocates_when_run(fftw_plan plan) { return node_allocates(plan->root); }
