// The thread count of each kept plan, chosen from the times of its own calls.
//
// A rule fixed in advance cannot know what else wants the CPUs: another session, the
// host's own threads, other programs. A transform on 4 threads waits for its slowest
// share, and a share whose CPU is taken waits a whole time slice. So each plan keeps a
// cost estimate for each candidate count: a running average of its calls' times for the
// count it runs, the median of the last trial's calls for the others. It runs the
// cheapest. When that one's average rises above another's estimate (load arrived), the
// other is tried at once, and if it wins, the one left keeps as its estimate the mean of
// all the calls it ran as the best: one slow call after many fast ones (a CPU taken
// once) is made good within a few calls, while a count that lost its CPUs again and
// again within a few calls waits. Each other candidate is tried again once the calls
// since its last trial took THREAD_CHOICE_RETRY_SHARE times that trial's time (load
// left): trials cost at most about 1/256 of the time for each candidate, however slow.
// A trial's first calls, 10 ms' worth, are not counted: workers just woken or started
// take that long before the system has spread them over the CPUs, and counted they made
// 4 threads look 2 to 4 times slower than they run (docs/performance.md).
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "thread_choice.h"

#include "kept_plans.h"

// The running average's weight of the newest call: 1/8 follows a change within a few
// calls and damps one slow call to an eighth of its excess.
static const double newest_weight = 1.0 / 8;

// A trial of candidate i: warm-up calls, at least `warmup` and until they took
// `warmup_seconds` or THREAD_CHOICE_WARMUP_MOST calls, then `counted` calls.
static void start_trial(thread_choice *c, int i, int warmup, double warmup_seconds, int counted) {
  c->running = c->trying = i;
  c->warmup_calls = 0;
  c->warmup_least = warmup;
  c->warmup_seconds = warmup_seconds;
  c->counted_calls = 0;
  c->counted_length = counted;
  c->trial_seconds = 0;
}

static void start_count_trial(thread_choice *c, int i) {
  start_trial(c, i, THREAD_CHOICE_WARMUP_CALLS, THREAD_CHOICE_WARMUP_SECONDS,
              THREAD_CHOICE_COUNTED);
}

// The median of the trial's counted calls.
static double counted_median(thread_choice *c) {
  double *t = c->counted;
  int n = c->counted_length;
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && t[j] < t[j - 1]; --j) {
      double swap = t[j];
      t[j] = t[j - 1];
      t[j - 1] = swap;
    }
  return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

void thread_choice_start(thread_choice *c, int most) {
  c->candidates = 0;
  c->counts[c->candidates++] = 1;
  for (int k = 2; k < most && c->candidates < THREAD_CHOICE_CANDIDATES - 1; k *= 2)
    c->counts[c->candidates++] = k;
  if (most > 1) c->counts[c->candidates++] = most;
  for (int i = 0; i < c->candidates; ++i) {
    c->cost[i] = -1;
    c->since[i] = 0;
    c->trial_took[i] = 0;
    c->calls_since[i] = 0;
  }
  c->best = 0;
  c->best_seconds = 0;
  c->best_calls = 0;
  // The first call alone meets new memory; there are no workers to wait for.
  start_trial(c, 0, 1, 0, THREAD_CHOICE_FIRST_CALLS - 1);
}

// Whether candidate i, not the best, is due for another trial.
static int due(const thread_choice *c, int i) {
  double took = c->trial_took[i],
         calls = (THREAD_CHOICE_WARMUP_CALLS + THREAD_CHOICE_COUNTED) * c->cost[i];
  return c->calls_since[i] >= THREAD_CHOICE_RETRY_CALLS ||
         c->since[i] >= THREAD_CHOICE_RETRY_SHARE * (took > calls ? took : calls);
}

int thread_choice_pick(thread_choice *c) {
  if (c->trying < 0) {
    int next = -1;
    for (int i = 0; i < c->candidates; ++i)
      if (i != c->best && due(c, i) && (next < 0 || c->cost[i] < c->cost[next])) next = i;
    if (next >= 0) start_count_trial(c, next);
  }
  c->running = c->trying >= 0 ? c->trying : c->best;
  return c->counts[c->running];
}

// The measured candidate of least cost other than `except` (-1: none), -1 when none.
static int cheapest(const thread_choice *c, int except) {
  int found = -1;
  for (int i = 0; i < c->candidates; ++i)
    if (i != except && c->cost[i] >= 0 && (found < 0 || c->cost[i] < c->cost[found])) found = i;
  return found;
}

void thread_choice_record(thread_choice *c, double seconds) {
  int r = c->running;
  for (int i = 0; i < c->candidates; ++i) {
    c->since[i] += seconds;
    ++c->calls_since[i];
  }
  if (r != c->trying) {
    // Measured at every call it runs: its time for another trial counts from its last.
    c->since[r] = 0;
    c->calls_since[r] = 0;
    c->cost[r] += (seconds - c->cost[r]) * newest_weight;
    c->best_seconds += seconds;
    ++c->best_calls;
    int other = cheapest(c, r);
    if (other >= 0 && c->cost[other] < c->cost[r]) start_count_trial(c, other);
    return;
  }
  c->trial_seconds += seconds;
  if (c->warmup_calls < c->warmup_least || (c->trial_seconds - seconds < c->warmup_seconds &&
                                            c->warmup_calls < THREAD_CHOICE_WARMUP_MOST)) {
    ++c->warmup_calls;
    return;
  }
  c->counted[c->counted_calls] = seconds;
  if (++c->counted_calls < c->counted_length) return;
  c->cost[r] = counted_median(c);
  c->trial_took[r] = c->trial_seconds;
  c->since[r] = 0;
  c->calls_since[r] = 0;
  c->trying = -1;
  int best = cheapest(c, -1);
  if (best != c->best) {
    if (c->best_calls) c->cost[c->best] = c->best_seconds / double(c->best_calls);
    c->best = best;
    c->best_seconds = 0;
    c->best_calls = 0;
  }
  for (int i = c->candidates - 1; i >= 0; --i)  // the first calls try every candidate
    if (c->cost[i] < 0) {
      start_count_trial(c, i);
      break;
    }
}

// ---- a choice for each kept plan ----

struct plan_choice {
  fftw_plan plan;
  int most;
  thread_choice choice;
};

// As many as plans are kept; should there be more, the slots are reused in turn.
static plan_choice chosen[KEPT_PLANS_MAX];
static int reuse_next;

thread_choice *thread_choice_of(fftw_plan plan, int most) {
  plan_choice *slot = nullptr;
  for (plan_choice &p : chosen) {
    if (p.plan == plan) {
      slot = &p;
      break;
    }
    if (!p.plan && !slot) slot = &p;
  }
  if (!slot) {
    slot = &chosen[reuse_next];
    reuse_next = (reuse_next + 1) % KEPT_PLANS_MAX;
  }
  if (slot->plan != plan || slot->most != most) {
    slot->plan = plan;
    slot->most = most;
    thread_choice_start(&slot->choice, most);
  }
  return &slot->choice;
}

void forget_thread_choice(fftw_plan plan) {
  for (plan_choice &p : chosen)
    if (p.plan == plan) p.plan = nullptr;
}
