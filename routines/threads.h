// Running a plan: large transforms on several threads, the rest as fftw_one runs them.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_THREADS_H
#define WISEFFT_THREADS_H

#include <fftw.h>

// Transforms in into out with plan, stride 1. From 2 * WISEFFT_POINTS_PER_THREAD points
// on, FFTW's threads library runs it on one thread per WISEFFT_POINTS_PER_THREAD points,
// at most the setting WISEFFT_THREADS or by default as many as the process may use,
// capped. The threads are joined before this returns and run FFTW's code alone; the
// result is bit for bit fftw_one's.
void run_plan(fftw_plan plan, fftw_complex *in, fftw_complex *out);

#endif
