/* The planner's clock and measuring window (fftw/library/planner_window.h), added to FFTW 2's
   library by fftw/library/build-fftw2.
   Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later. */
#include "planner_window.h"

#include <limits.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

/* The planner runs on one thread at a time (the module's calls are serial), so the
   values found at the first measurement need no lock. */
static double resolution; /* seconds; 0 until the first measurement */

#if defined(_WIN32)

static LARGE_INTEGER frequency; /* counts a second; 0 without the performance counter */

/* Without a performance counter (it is there on every Windows since XP), the system's
   time of day: the precise one where the system has it (Windows 8 on), else the one
   that moves once per clock interrupt. */
static void(WINAPI *time_of_day)(LPFILETIME);

static void find_resolution(void) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  FARPROC precise = kernel ? GetProcAddress(kernel, "GetSystemTimePreciseAsFileTime") : 0;
  DWORD adjustment, increment;
  BOOL adjustment_off;
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    resolution = 1.0 / (double)frequency.QuadPart;
    return;
  }
  frequency.QuadPart = 0;
  time_of_day =
      precise ? (void(WINAPI *)(LPFILETIME))(void (*)(void))precise : GetSystemTimeAsFileTime;
  if (precise)
    resolution = 1.0e-6;
  else if (GetSystemTimeAdjustment(&adjustment, &increment, &adjustment_off) && increment)
    resolution = increment * 1.0e-7; /* 100 ns units */
  else
    resolution = 15.625e-3; /* the system's usual tick */
}

double wisefft_planner_now(void) {
  LARGE_INTEGER now;
  FILETIME ft;
  if (resolution == 0) find_resolution();
  if (frequency.QuadPart == 0) {
    time_of_day(&ft);
    return (((unsigned long long)ft.dwHighDateTime << 32) | ft.dwLowDateTime) * 1.0e-7;
  }
  QueryPerformanceCounter(&now);
  return (double)now.QuadPart / (double)frequency.QuadPart;
}

#else

static void find_resolution(void) {
  struct timespec r;
  resolution = clock_getres(CLOCK_MONOTONIC, &r) == 0 ? r.tv_sec + r.tv_nsec * 1.0e-9 : 1.0e-6;
  if (resolution <= 0) resolution = 1.0e-9;
}

double wisefft_planner_now(void) {
  struct timespec now;
  if (resolution == 0) find_resolution();
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec * 1.0e-9;
}

#endif

/* At least 100 ticks of the clock, FFTW's rule for its timers. A clock that moves in
   ticks of 0.1 ms or more (the system time of old Windows, which moves once per clock
   interrupt) is given two ticks: a run then always spans at least one. */
double wisefft_planner_window(void) {
  double window;
  if (resolution == 0) find_resolution();
  window = resolution < 1.0e-4 ? 100 * resolution : 2 * resolution;
  return window > WISEFFT_PLANNER_WINDOW ? window : WISEFFT_PLANNER_WINDOW;
}

/* After a round whose shortest run of iter iterations took run seconds, below the window:
   the count that fills the window with a quarter to spare (a first run is often slow with
   cold caches), at least twice the last. */
int wisefft_planner_iterations(int iter, double run) {
  double want = run > 0 ? 1.25 * iter * wisefft_planner_window() / run : 2.0 * iter;
  if (want < 2.0 * iter) want = 2.0 * iter;
  return want < INT_MAX / 2 ? (int)want : INT_MAX / 2;
}
