/* Read first by every file of FFTW 2's own library (fftw/build-fftw2 passes it with
   -include). The planner times each candidate plan, doubling the iterations of a run
   until the shortest of 4 runs (FFTW_TIME_REPEAT on this clock) lasts FFTW_TIME_MIN.
   FFTW's value for the gettimeofday clock, 10 ms, makes the first plan of a new length
   cost seconds; 1 ms picks plans that run as fast in a tenth of the time
   (docs/performance.md).
   On Windows that clock is MinGW-w64's gettimeofday: the system's precise clock where it
   has one (Windows 8 and later), else the coarse one, which moves in ticks of up to
   15.6 ms. The window is then chosen at the first measurement from the clock present
   (fftw/planner_window.c), so that it is never shorter than what the clock
   resolves.
   Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later. */
#ifndef WISEFFT_FFTW2_PLANNER_WINDOW_H
#define WISEFFT_FFTW2_PLANNER_WINDOW_H

#define WISEFFT_PLANNER_WINDOW 1.0e-3 /* seconds */

#if defined(_WIN32)
double wisefft_planner_window(void);
#define FFTW_TIME_MIN (wisefft_planner_window())
#else
#define FFTW_TIME_MIN WISEFFT_PLANNER_WINDOW
#endif

#endif
