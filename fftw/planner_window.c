/* The planner's measuring window on Windows (fftw/planner_window.h), added to
   FFTW 2's library by fftw/build-fftw2.
   Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later. */
#include "planner_window.h"

#include <windows.h>

/* MinGW-w64's gettimeofday looks up GetSystemTimePreciseAsFileTime the same way and falls
   back to GetSystemTimeAsFileTime, whose value moves once per clock interrupt. Without the
   precise clock, the window is two of those ticks: a run then always spans at least one. */
double wisefft_planner_window(void) {
  static double window; /* 0 until the first measurement; the planner runs on one thread */
  if (window == 0) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    DWORD adjustment, increment;
    BOOL adjustment_off;
    if (kernel && GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime"))
      window = WISEFFT_PLANNER_WINDOW;
    else if (GetSystemTimeAdjustment(&adjustment, &increment, &adjustment_off) && increment)
      window = 2 * increment * 1.0e-7; /* 100 ns units */
    else
      window = 2 * 15.625e-3; /* the system's usual tick */
    if (window < WISEFFT_PLANNER_WINDOW) window = WISEFFT_PLANNER_WINDOW;
  }
  return window;
}
