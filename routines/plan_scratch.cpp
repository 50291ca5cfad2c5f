// Plans that allocate memory every time they run: FFTW 2's generic and Rader codelets take
// their scratch from fftw_malloc at each call, and free it before they return.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "plan_scratch.h"

#include <limits.h>

#include "copies.h"
#include "memory.h"

// The butterflies a vector of the copy that runs (fftw/library/build-fftw2's WISEFFT_LANES):
// the vector copies' Rader steps take that many at a time, and their generic steps keep
// their scratch on the stack below radix generic_on_stack_below (fftw/library/generic_vec.c).
static int running_lanes(void) {
  if (wisefft_running_fftw && wisefft_running_fftw == wisefft_fftw_v4) return 8;
  if (wisefft_running_fftw && wisefft_running_fftw == wisefft_fftw_v3) return 4;
  return 1;
}
static const int generic_on_stack_below = 100;

static bool generic_allocates(const fftw_plan_node *node, int lanes) {
  return lanes == 1 || node->nodeu.generic.size >= generic_on_stack_below;
}

static const fftw_plan_node *next_node(const fftw_plan_node *node) {
  switch (node->type) {
    case FFTW_TWIDDLE: return node->nodeu.twiddle.recurse;
    case FFTW_GENERIC: return node->nodeu.generic.recurse;
    case FFTW_RADER: return node->nodeu.rader.recurse;
    default: return nullptr;  // FFTW_NOTW ends the chain; the real types are not complex plans'
  }
}

bool plan_allocates_when_run(fftw_plan plan) {
  const int lanes = running_lanes();
  for (const fftw_plan_node *node = plan->root; node; node = next_node(node))
    if ((node->type == FFTW_GENERIC && generic_allocates(node, lanes)) || node->type == FFTW_RADER)
      return true;
  return false;
}

// The transforms below a node of a transform of n points: of n / r points.
static int next_size(const fftw_plan_node *node, int n) {
  switch (node->type) {
    case FFTW_TWIDDLE: return n / node->nodeu.twiddle.size;
    case FFTW_GENERIC: return n / node->nodeu.generic.size;
    case FFTW_RADER: return n / node->nodeu.rader.size;
    default: return 0;
  }
}

// What one thread holds at most while it runs a part of a plan, in blocks (the scratch
// of codelets running inside one another) and the largest block, in complex numbers.
struct scratch_need {
  int blocks, largest;
};

static void widen(scratch_need *need, scratch_need part) {
  if (part.blocks > need->blocks) need->blocks = part.blocks;
  if (part.largest > need->largest) need->largest = part.largest;
}

static bool chain_need(const fftw_plan_node *node, int n, int lanes, scratch_need *need);

// The node's own codelet in a transform of n points, so over m = n / r butterflies: a
// generic one of size r holds r numbers (none in a vector copy below
// generic_on_stack_below) and calls nothing; a Rader one of prime size r holds r - 1 while
// it runs its plan of r - 1 points on the same thread (fftw_executor_simple, no threads),
// whose codelets may hold their own. The library's padded Rader step (its plan of N >= 2r - 3
// points) holds 2N. A vector copy's Rader steps of m >= lanes butterflies, padded or not,
// run them `lanes` at a time (fftw/library/rader_vec.c), holding one block of 2N lanes
// numbers (N the length of the step's plan), then the rest one at a time as the padded step
// does, holding 2N; FFTW's step holds its generator's r - 1 powers besides, all along.
static bool own_need(const fftw_plan_node *node, int n, int lanes, scratch_need *need) {
  switch (node->type) {
    case FFTW_NOTW:
    case FFTW_TWIDDLE: *need = scratch_need{0, 0}; return true;
    case FFTW_GENERIC:
      *need = generic_allocates(node, lanes) ? scratch_need{1, node->nodeu.generic.size}
                                             : scratch_need{0, 0};
      return true;
    case FFTW_RADER: {
      const fftw_rader_data *d = node->nodeu.rader.rader_data;
      const int r = node->nodeu.rader.size, N = d && d->plan ? d->plan->n : 0;
      if (!d || !d->plan) return false;
      const bool padded = N >= 2 * r - 3 && N <= INT_MAX / 2;
      if (N != r - 1 && !padded) return false;
      scratch_need inner = {0, 0};
      if (!chain_need(d->plan->root, N, lanes, &inner) || inner.blocks >= INT_MAX - 1) return false;
      *need = scratch_need{inner.blocks + 1, padded ? 2 * N : r - 1};
      if (lanes > 1 && n / r >= lanes) {
        if (N > INT_MAX / (2 * lanes)) return false;
        widen(need, scratch_need{inner.blocks + (padded ? 1 : 2), 2 * N * lanes});
      }
      widen(need, scratch_need{0, inner.largest});
      return true;
    }
    default: return false;
  }
}

// A chain of nodes from `node` on, in a transform of n points: its codelets run one at a
// time on a thread, so the most any one of them holds.
static bool chain_need(const fftw_plan_node *node, int n, int lanes, scratch_need *need) {
  for (; node; n = next_size(node, n), node = next_node(node)) {
    scratch_need own;
    if (!own_need(node, n, lanes, &own)) return false;
    widen(need, own);
  }
  return true;
}

// FFTW's threaded executor runs the root's codelet on the calling thread once every
// share of the loops below it is done, so alone; the codelets below run in the shares,
// at most one per thread at a time (a share's loop splits its threads among its parts,
// and a thread of the pool that helps with another share holds no scratch while it
// waits). So the room is the root's need, and `threads` times the most that a codelet
// below holds.
bool set_scratch_aside(fftw_plan plan, int threads) {
  if (plan->flags & FFTW_IN_PLACE) return false;  // its run may take a copy of n as well
  scratch_need root = {0, 0}, below = {0, 0};
  const int lanes = running_lanes();
  if (!own_need(plan->root, plan->n, lanes, &root) ||
      !chain_need(next_node(plan->root), next_size(plan->root, plan->n), lanes, &below))
    return false;
  const size_t number = sizeof(fftw_complex);
  return wisefft_set_aside(
      wisefft_blocks{size_t(root.blocks), size_t(root.largest) * number},
      wisefft_blocks{size_t(below.blocks) * size_t(threads), size_t(below.largest) * number});
}

void end_scratch_aside(void) { wisefft_end_set_aside(); }
