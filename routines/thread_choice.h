// How many threads a kept plan runs on: the count that is fastest now, measured in this
// process on the plan's own calls.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_THREAD_CHOICE_H
#define WISEFFT_THREAD_CHOICE_H

#include <fftw.h>

#define THREAD_CHOICE_CANDIDATES 8

// A trial of a count: calls not counted first, while the workers wake (or fall asleep)
// and the system spreads the woken ones over the CPUs: at least
// THREAD_CHOICE_WARMUP_CALLS, and until they took THREAD_CHOICE_WARMUP_SECONDS or
// THREAD_CHOICE_WARMUP_MOST calls. Then THREAD_CHOICE_COUNTED calls, whose median is the
// count's cost.
#define THREAD_CHOICE_WARMUP_CALLS 3
#define THREAD_CHOICE_WARMUP_SECONDS 0.01
#define THREAD_CHOICE_WARMUP_MOST 256
#define THREAD_CHOICE_COUNTED 3
// A plan's first calls run on one thread, all but the first counted: a script that runs a
// length a few times never starts a thread for it.
#define THREAD_CHOICE_FIRST_CALLS 8
// A candidate not running is tried again once the calls since its last trial took this
// many times what that trial took (or a shortest trial's calls at its cost, if more), or
// after THREAD_CHOICE_RETRY_CALLS calls at most.
#define THREAD_CHOICE_RETRY_SHARE 256
#define THREAD_CHOICE_RETRY_CALLS 262144

// The choice for one plan. Its decisions depend only on the call times it is given, so it
// runs the same on recorded times as on the clock's.
struct thread_choice {
  int counts[THREAD_CHOICE_CANDIDATES];  // 1 first, then ascending
  int candidates;
  // Seconds a call: the running average for the best, the last trial's median for the
  // others, or the mean of the calls it ran while it was best when it stopped being
  // best; below 0 until first measured.
  double cost[THREAD_CHOICE_CANDIDATES];
  double since[THREAD_CHOICE_CANDIDATES];       // seconds run since the candidate's last trial
  double trial_took[THREAD_CHOICE_CANDIDATES];  // seconds its last trial took, all calls
  int calls_since[THREAD_CHOICE_CANDIDATES];
  int best;             // the candidate run outside trials
  double best_seconds;  // calls run by the best since it became best, and their time
  long best_calls;
  int running;  // the candidate of the call being run
  int trying;   // the candidate on trial; -1 for none
  int warmup_calls, warmup_least, counted_calls, counted_length;
  double warmup_seconds, trial_seconds;
  double counted[THREAD_CHOICE_FIRST_CALLS];  // the counted calls' seconds
};

// Candidates 1, 2, 4, ... below `most`, and `most` (at least 1). The first calls try
// every candidate once: THREAD_CHOICE_FIRST_CALLS on one thread, then a trial of each
// of the others from `most` down.
void thread_choice_start(thread_choice *c, int most);
// The thread count for the next call.
int thread_choice_pick(thread_choice *c);
// The seconds the call picked last took.
void thread_choice_record(thread_choice *c, double seconds);

// The choice kept for a plan that runs on up to `most` threads, started at the plan's
// first call (or again when `most` changed).
thread_choice *thread_choice_of(fftw_plan plan, int most);
// Forgets a plan's choice; called before the plan is destroyed, as its address may be
// a new plan's next.
void forget_thread_choice(fftw_plan plan);

#endif
