// How many threads a kept plan runs on: the count that is fastest now, measured in this
// process on the plan's own calls.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_THREAD_CHOICE_H
#define WISEFFT_THREAD_CHOICE_H

#include <fftw.h>

#define THREAD_CHOICE_CANDIDATES 8

// A trial of a count: calls not counted first, while the workers wake and the system
// spreads the woken ones over the CPUs: one, and for more threads than the call before
// ran on, until they took THREAD_CHOICE_WARMUP_SECONDS or THREAD_CHOICE_WARMUP_MOST
// calls (fewer threads find theirs awake). Then calls counted:
// at least THREAD_CHOICE_COUNTED, and until they took THREAD_CHOICE_COUNTED_SECONDS or
// THREAD_CHOICE_COUNTED_MOST calls; their mean is the count's cost.
#define THREAD_CHOICE_WARMUP_SECONDS 0.01
#define THREAD_CHOICE_WARMUP_MOST 256
#define THREAD_CHOICE_COUNTED 3
#define THREAD_CHOICE_COUNTED_SECONDS 0.002
#define THREAD_CHOICE_COUNTED_MOST 32
// A plan's first calls run on one thread, all but the first counted, until they took
// THREAD_CHOICE_FIRST_SECONDS or THREAD_CHOICE_FIRST_CALLS calls: a script that runs a
// short length a few times never starts a thread for it, and a long one (a call of
// milliseconds, which threads pay for at once) is tried on threads from its third call.
#define THREAD_CHOICE_FIRST_CALLS 8
#define THREAD_CHOICE_FIRST_SECONDS 0.005
// A candidate not running is tried again once the calls since its last trial took its
// share of times what that trial took (or what a trial with a warm-up takes at its cost,
// if more), or after THREAD_CHOICE_RETRY_CALLS calls at most. The share starts at
// THREAD_CHOICE_RETRY_FIRST_SHARE and doubles with each trial the candidate loses, and
// each time it is left before it ran as the best for its share of trial times (unless
// its calls as the best were clearly faster than the count taking over), up to
// THREAD_CHOICE_RETRY_SHARE; it starts again once it has run that long as the best.
#define THREAD_CHOICE_RETRY_FIRST_SHARE 32
#define THREAD_CHOICE_RETRY_SHARE 256
#define THREAD_CHOICE_RETRY_CALLS 262144
// A plan not called for THREAD_CHOICE_PAUSE_SECONDS resumes: its workers slept, its data
// left the caches, and for THREAD_CHOICE_WARMUP_SECONDS of calls its threads are slower
// than they run. Those calls count in its average but do not make it leave its count.
#define THREAD_CHOICE_PAUSE_SECONDS 0.01

// The choice for one plan. Its decisions depend only on the call times it is given, so it
// runs the same on recorded times as on the clock's.
struct thread_choice {
  int counts[THREAD_CHOICE_CANDIDATES];  // 1 first, then ascending
  int candidates;
  // Seconds a call: the running average for the best, the last trial's mean for the
  // others, or the mean of the calls it ran while it was best when it stopped being
  // best; below 0 until first measured.
  double cost[THREAD_CHOICE_CANDIDATES];
  double since[THREAD_CHOICE_CANDIDATES];       // seconds run since the candidate's last trial
  double trial_took[THREAD_CHOICE_CANDIDATES];  // seconds its last trial took, all calls
  int calls_since[THREAD_CHOICE_CANDIDATES];
  int retry_share[THREAD_CHOICE_CANDIDATES];  // see THREAD_CHOICE_RETRY_FIRST_SHARE
  int best;                                   // the candidate run outside trials
  double best_seconds;  // calls run by the best since it became best, and their time
  long best_calls;
  int slow_calls;   // the best's latest calls in a row slower than another count's cost
  double resuming;  // seconds of calls left until the plan has resumed from a pause
  double ended;     // the clock when the plan's last call ended (kept by its caller)
  int running;      // the candidate of the call being run
  int trying;       // the candidate on trial; -1 for none
  int warmup_calls, counted_calls, counted_least, counted_most;
  double warmup_seconds, warmup_took, counted_seconds, counted_took, trial_seconds;
};

// Candidates 1, 2, 4, ... below `most`, and `most` (at least 1). The first calls try
// every candidate once: THREAD_CHOICE_FIRST_CALLS on one thread, then a trial of each
// of the others from `most` down.
void thread_choice_start(thread_choice *c, int most);
// The thread count for the next call.
int thread_choice_pick(thread_choice *c);
// The seconds the call picked last took.
void thread_choice_record(thread_choice *c, double seconds);
// The plan was not called for `seconds` before the call about to be picked.
void thread_choice_idle(thread_choice *c, double seconds);

// The choice kept for a plan that runs on up to `most` threads, started at the plan's
// first call (or again when `most` changed).
thread_choice *thread_choice_of(fftw_plan plan, int most);
// Forgets a plan's choice; called before the plan is destroyed, as its address may be
// a new plan's next.
void forget_thread_choice(fftw_plan plan);

#endif
