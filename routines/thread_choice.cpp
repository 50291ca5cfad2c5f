// The thread count of each kept plan, chosen from the times of its own calls
// (docs/threads.md: the rule, and the measurements behind its values).
//
// A rule fixed in advance cannot know what else wants the CPUs: another session, the
// host's own threads, other programs. A transform on 4 threads waits for its slowest
// share, and a share whose CPU is taken waits a whole time slice. So each plan keeps a
// cost estimate for each candidate count: a running average of its calls' times for the
// count it runs, the mean of the last trial's calls for the others. It runs the
// cheapest. When that one's average rises well above another's estimate (load arrived:
// see switch_margin), the other is tried at once. If it beats that average, the count
// running is measured again before it is left: its average, up on its latest calls, and
// the other's figure may come from different spells of a machine whose speed changes
// within a fraction of a second. Left on a figure measured before, it keeps as its
// estimate the mean of all the calls it ran as the best: one slow call after many fast
// ones (a CPU taken once) is made good within a few calls, while a count that lost its
// CPUs again and again within a few calls waits.
// Each other candidate is tried again once the calls since its last trial took a share
// of times that trial's time (load left): 64 times after a first lost trial, twice that
// after each further one (or after it was left soon after it won, unless it ran faster
// meanwhile than the count taking over: a spell, not noise), up to
// THREAD_CHOICE_RETRY_SHARE. So a count that lost a trial to a passing spell (workers
// just woken, a page-faulting allocator, another program) comes back within a second or
// so of calls, while one that keeps losing costs at most about 1/256 of the time for
// each candidate, however slow. A trial of more threads than ran before does not count
// its first calls, THREAD_CHOICE_WARMUP_SECONDS' worth: workers just woken or started
// take that long before the system has spread them over the CPUs, and counted they make
// more threads look slower than they run. One of fewer threads counts from its second
// call, which keeps such a trial short. A trial's cost is the mean of its counted calls,
// a mean like the running average it is weighed against.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "thread_choice.h"

#include "kept_plans.h"

// The running average's weight of the newest call: 1/8 follows a change within a few
// calls and damps one slow call to an eighth of its excess.
static const double newest_weight = 1.0 / 8;
// The count running is left for a trial of another only when its average is above the
// other's cost by more than switch_margin and either its last slow_streak calls each
// were, or its average is twice the other's. Counts that cost about the same otherwise
// take turns each time one call loses a time slice, and the trials take much of the time
// (docs/threads.md); a count whose calls are slow one in a few (its CPUs taken now and
// then) is still left at its first slow call.
static const double switch_margin = 1.0 / 8;
static const int slow_streak = 3;
// Such a trial also waits until the calls since the candidate's last took 1/at_once_part
// of its share of trial times: near-equal counts take turns at most so often, and less
// often each time one of them is left soon after it won.
static const double at_once_part = 16;

// A trial of candidate i: warm-up calls, at least one and until they took
// `warmup_seconds` or THREAD_CHOICE_WARMUP_MOST calls, then counted calls, at least
// `counted_least` and until they took `counted_seconds` or `counted_most` calls.
static void start_trial(thread_choice *c, int i, double warmup_seconds, int counted_least,
                        double counted_seconds, int counted_most) {
  c->running = c->trying = i;
  c->slow_calls = 0;
  c->warmup_calls = 0;
  c->warmup_seconds = warmup_seconds;
  c->warmup_took = 0;
  c->counted_calls = 0;
  c->counted_least = counted_least;
  c->counted_seconds = counted_seconds;
  c->counted_most = counted_most;
  c->counted_took = 0;
  c->trial_seconds = 0;
}

// A trial's warm-up, in seconds of calls, beyond its first call: only a count above the
// one that ran last has workers to wake and spread. Fewer threads find theirs awake, and
// one thread has none.
static double warmup_of(const thread_choice *c, int i) {
  return c->counts[i] > c->counts[c->running] ? THREAD_CHOICE_WARMUP_SECONDS : 0;
}

static void start_count_trial(thread_choice *c, int i) {
  start_trial(c, i, warmup_of(c, i), THREAD_CHOICE_COUNTED, THREAD_CHOICE_COUNTED_SECONDS,
              THREAD_CHOICE_COUNTED_MOST);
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
    c->retry_share[i] = THREAD_CHOICE_RETRY_FIRST_SHARE;
  }
  c->best = 0;
  c->best_seconds = 0;
  c->best_calls = 0;
  c->resuming = 0;
  c->ended = 0;
  // The first call alone meets new memory; there are no workers to wait for.
  start_trial(c, 0, 0, 1, THREAD_CHOICE_FIRST_SECONDS, THREAD_CHOICE_FIRST_CALLS - 1);
}

static double larger(double a, double b) { return a > b ? a : b; }

// The time of a trial of candidate i, which its later trials wait a share of: what its
// last trial took, or what a trial with its warm-up takes at its cost, if more. A trial
// of fewer threads than ran before it has no warm-up of its own, but the best's calls
// after it wake the workers that fell asleep meanwhile; the first calls are a short
// trial of one thread.
static double trial_time(const thread_choice *c, int i) {
  return larger(c->trial_took[i],
                larger(THREAD_CHOICE_WARMUP_SECONDS, c->cost[i]) +
                    larger(THREAD_CHOICE_COUNTED_SECONDS, THREAD_CHOICE_COUNTED * c->cost[i]));
}

// Whether candidate i, not the best, is due for another trial.
static int due(const thread_choice *c, int i) {
  return c->calls_since[i] >= THREAD_CHOICE_RETRY_CALLS ||
         c->since[i] >= c->retry_share[i] * trial_time(c, i);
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

// Another trial of candidate i waits twice as long.
static void back_off(thread_choice *c, int i) {
  if (c->retry_share[i] < THREAD_CHOICE_RETRY_SHARE) c->retry_share[i] *= 2;
}

// Whether the trial running needs another call after one of `seconds`, which it counts.
static int trial_goes_on(thread_choice *c, double seconds) {
  c->trial_seconds += seconds;
  if (c->warmup_calls == 0 ||
      (c->warmup_took < c->warmup_seconds && c->warmup_calls < THREAD_CHOICE_WARMUP_MOST)) {
    ++c->warmup_calls;
    c->warmup_took += seconds;
    return 1;
  }
  ++c->counted_calls;
  c->counted_took += seconds;
  return c->counted_calls < c->counted_least ||
         (c->counted_took < c->counted_seconds && c->counted_calls < c->counted_most);
}

// Whether the best's calls since it became best are as many, and took as long, as a
// trial's counted calls: their mean is then a figure as good as a trial's.
static int best_ran_a_trial(const thread_choice *c) {
  return c->best_calls >= THREAD_CHOICE_COUNTED && c->best_seconds >= THREAD_CHOICE_COUNTED_SECONDS;
}

// The best, whose calls since it became best took `mean` a call, gives way to `next`;
// `measured` when its cost was just measured again.
static void leave_best(thread_choice *c, int next, double mean, int measured) {
  int left = c->best;
  // Left soon after it won, and no faster than the count taking over while it ran: a win
  // of the noise, as a lost trial is.
  if (c->best_calls && c->best_seconds < c->retry_share[left] * c->trial_took[left] &&
      mean * (1 + switch_margin) >= c->cost[next])
    back_off(c, left);
  // Otherwise its figure is the mean of its calls as best: one slow call after many fast
  // ones is made good at once. The mean of fewer calls than a trial counts says less
  // than the average it would replace.
  if (!measured && best_ran_a_trial(c)) c->cost[left] = mean;
  c->best = next;
  c->best_seconds = 0;
  c->best_calls = 0;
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
    // Best for its share of trial times: should it be left now, it is news.
    if (c->best_seconds >= c->retry_share[r] * c->trial_took[r])
      c->retry_share[r] = THREAD_CHOICE_RETRY_FIRST_SHARE;
    int other = cheapest(c, r);
    if (other < 0) return;
    if (c->resuming > 0) {
      c->resuming -= seconds;
      c->slow_calls = 0;
      return;
    }
    double slow = c->cost[other] * (1 + switch_margin);
    c->slow_calls = seconds > slow ? c->slow_calls + 1 : 0;
    if (c->cost[r] > slow && (c->slow_calls >= slow_streak || c->cost[r] > 2 * c->cost[other]) &&
        c->since[other] >= c->retry_share[other] / at_once_part * c->trial_took[other])
      start_count_trial(c, other);
    return;
  }
  if (trial_goes_on(c, seconds)) return;
  int rechecked = r == c->best;  // the best itself, measured again
  c->cost[r] = c->counted_took / c->counted_calls;
  if (!rechecked) c->trial_took[r] = c->trial_seconds;
  c->since[r] = 0;
  c->calls_since[r] = 0;
  c->trying = -1;
  int best = cheapest(c, -1);
  if (!rechecked && best != r) back_off(c, r);
  if (best != c->best) {
    double mean = c->best_calls ? c->best_seconds / double(c->best_calls) : 0;
    // Its average, up on its latest calls, is weighed against figures measured at another
    // time: measured again, the two are from the same spell.
    if (!rechecked && best_ran_a_trial(c) && c->cost[c->best] > mean * (1 + switch_margin)) {
      start_count_trial(c, c->best);
      return;
    }
    leave_best(c, best, mean, rechecked);
  }
  for (int i = c->candidates - 1; i >= 0; --i)  // the first calls try every candidate
    if (c->cost[i] < 0) {
      start_count_trial(c, i);
      break;
    }
}

void thread_choice_idle(thread_choice *c, double seconds) {
  if (seconds >= THREAD_CHOICE_PAUSE_SECONDS) c->resuming = THREAD_CHOICE_WARMUP_SECONDS;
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
