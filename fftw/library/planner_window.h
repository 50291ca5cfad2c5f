/* Read first by every file of FFTW 2's own library (fftw/library/build-fftw2 passes it with
   -include). The planner times each candidate plan in rounds of FFTW_TIME_REPEAT runs,
   raising the iterations of a run until the shortest run of a round lasts FFTW_TIME_MIN,
   and keeps that shortest run. On FFTW's gettimeofday clock that takes 10 ms a run, and
   the first plan of a new length seconds. This clock counts nanoseconds (the monotonic
   clock; on Windows the performance counter), so a run of 10 us is timed to 0.1 %; the
   shortest of 8 runs, FFTW's own count for its nanosecond clocks, keeps the plans as fast
   as the 10 ms window's, quiet or beside a busy loop. A candidate whose first 2 runs are
   both over 1.25 times the best one's cost has lost and is not run further. The first
   plan of a length then takes a few milliseconds (docs/performance.md). Where the clock
   is coarser the window grows with it (fftw/library/planner_window.c), so that it is never
   shorter than what the clock resolves.
   Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later. */
#ifndef WISEFFT_FFTW2_PLANNER_WINDOW_H
#define WISEFFT_FFTW2_PLANNER_WINDOW_H

/* A build may set its own, to measure others. */
#ifndef WISEFFT_PLANNER_WINDOW
#define WISEFFT_PLANNER_WINDOW 1.0e-5 /* seconds, with a clock of 0.1 us or finer */
#endif
#ifndef WISEFFT_PLANNER_RUNS
#define WISEFFT_PLANNER_RUNS 8
#endif
#ifndef WISEFFT_PLANNER_RACE_RUNS
#define WISEFFT_PLANNER_RACE_RUNS 2
#endif
#ifndef WISEFFT_PLANNER_RACE_MARGIN
#define WISEFFT_PLANNER_RACE_MARGIN 1.25
#endif

/* fftw-int.h takes this clock in place of its own choice. */
#define WISEFFT_PLANNER_CLOCK 1
typedef double fftw_time; /* seconds */
double wisefft_planner_now(void);
double wisefft_planner_window(void);
int wisefft_planner_iterations(int iter, double run);
#define fftw_get_time() wisefft_planner_now()
#define fftw_time_diff(t1, t2) ((t1) - (t2))
#define fftw_time_to_sec(t) (t)
#define FFTW_TIME_MIN (wisefft_planner_window())
#define FFTW_TIME_REPEAT WISEFFT_PLANNER_RUNS

#endif
