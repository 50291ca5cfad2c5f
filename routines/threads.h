// Running a plan: large transforms on several threads, the rest as fftw_one runs them.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_THREADS_H
#define WISEFFT_THREADS_H

#include <fftw.h>

// Transforms in into out with plan, stride 1. From WISEFFT_THREADS_FROM points on, FFTW's
// threads library runs it on several threads (threads.cpp says how many): the count the
// setting WISEFFT_THREADS fixes, or by default the one the plan's calls measure fastest,
// up to as many as the process may use, capped. The threads are kept for the next
// transform, wait without using a CPU once idle, and run FFTW's code alone; the result is
// bit for bit fftw_one's.
void run_plan(fftw_plan plan, fftw_complex *in, fftw_complex *out);

#endif
