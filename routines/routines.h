// The module's two host functions and the plan they share.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_ROUTINES_H
#define WISEFFT_ROUTINES_H

#include <fftw.h>

#include "host.h"

extern "C" {
// FFTW_MAKE_PLAN(n, dir, in, istride, out, ostride): plans, returns the wisdom text.
host_var *FFTW_MAKE_PLAN(HOST_ROUTINE_PARAMS);
// FFTW_ONE(x): runs the current plan on x, returns a new double-complex array.
host_var *FFTW_ONE(HOST_ROUTINE_PARAMS);
}

// Made, or taken from the kept plans (kept_plans.h), by the last FFTW_MAKE_PLAN that got
// past its argument checks; null when there was none or the library refused the
// parameters. The kept plans own it.
extern fftw_plan current_plan;

#endif
