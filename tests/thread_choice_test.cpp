// The thread count chooser's decisions, on call times given to it instead of the clock's:
// which count it runs, when it tries the others, how it follows a change of load.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "thread_choice.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace {

// Seconds a call on `threads` threads takes, as the call's number tells.
using Timing = std::function<double(int threads, long call)>;

struct Calls {
  std::map<int, long> calls_on;  // calls run on each count
  double seconds = 0;
};

// Runs calls [from, to) of c with the timing.
Calls run(thread_choice &c, const Timing &timing, long from, long to) {
  Calls r;
  for (long call = from; call < to; ++call) {
    int threads = thread_choice_pick(&c);
    double s = timing(threads, call);
    thread_choice_record(&c, s);
    ++r.calls_on[threads];
    r.seconds += s;
  }
  return r;
}

// Steady costs by count, in microseconds.
Timing steady(std::map<int, double> us) {
  return [us](int threads, long) { return us.at(threads) * 1e-6; };
}

// Four threads take `before` us a call until call `at`, then `after`; two threads take
// 30 us and one 20 us.
Timing four_change_at(long at, double before, double after) {
  return [=](int threads, long call) {
    if (threads == 4) return (call < at ? before : after) * 1e-6;
    return (threads == 2 ? 30 : 20) * 1e-6;
  };
}

// Calls until the count picked is `want`, at most `most`; -1 if it never was.
long calls_until(thread_choice &c, const Timing &timing, long from, int want, long most) {
  for (long i = 0; i < most; ++i) {
    int threads = thread_choice_pick(&c);
    thread_choice_record(&c, timing(threads, from + i));
    if (threads == want) return i;
  }
  return -1;
}

// Runs the first calls, which try every candidate once; returns how many there were.
long settle(thread_choice &c, const Timing &timing) {
  long call = 0;
  for (; c.trying >= 0; ++call) {
    int threads = thread_choice_pick(&c);
    thread_choice_record(&c, timing(threads, call));
  }
  return call;
}

// A schedule's calls, when every call takes `seconds`: the first calls on one thread, the
// trial of the most threads (with its warm-up), and each later trial (one call to warm up,
// fewer threads than before finding theirs awake).
struct Schedule {
  double seconds;
  size_t first, first_trial, later_trial;
};
// Warm-up until 10 ms (at most 256 calls), counted calls until 2 ms (3 to 32), first calls
// until 5 ms (2 to 8).
const Schedule schedules[] = {{4e-3, 3, 3 + 3, 1 + 3},
                              {10e-6, 8, 256 + 32, 1 + 32},
                              {1e-3, 6, 10 + 3, 1 + 3},
                              {50e-3, 2, 1 + 3, 1 + 3}};

// The calls at which trials of `threads` began, among calls [from, to): at a pick (due
// by time), or after a call's time (it made the count running look slow).
std::vector<long> trial_starts(thread_choice &c, const Timing &timing, int threads, long from,
                               long to) {
  std::vector<long> starts;
  for (long call = from; call < to; ++call) {
    bool was_trying = c.trying >= 0;
    int picked = thread_choice_pick(&c);
    if (!was_trying && c.trying >= 0 && picked == threads) starts.push_back(call);
    was_trying = c.trying >= 0;
    thread_choice_record(&c, timing(picked, call));
    if (!was_trying && c.trying >= 0 && c.counts[c.trying] == threads) starts.push_back(call + 1);
  }
  return starts;
}

}  // namespace

struct CandidatesCase {
  int most;
  std::vector<int> counts;
};
class ThreadChoiceCandidates : public ::testing::TestWithParam<CandidatesCase> {};

// One thread and the powers of two below the most, then the most; each tried in turn at
// the first calls, one thread first (until 8 calls or 5 ms), then from the most down,
// each for a whole trial: the most with warm-up calls until they took 10 ms (at least
// 1, at most 256), the others, fewer threads each than the one before, with one; then
// counted ones until they took 2 ms (at least 3, at most 32).
TEST_P(ThreadChoiceCandidates, AreOneThePowersOfTwoAndTheMostTriedInTurn) {
  thread_choice c;
  thread_choice_start(&c, GetParam().most);
  std::vector<int> counts(c.counts, c.counts + c.candidates);
  EXPECT_EQ(counts, GetParam().counts);
  // A long transform (50 ms a call) starts threads at its third call, a short one at its
  // ninth.
  for (const Schedule &s : schedules) {
    thread_choice_start(&c, GetParam().most);
    std::vector<int> picked, want(s.first, 1);
    for (int i = c.candidates - 1; i > 0; --i)
      want.insert(want.end(), i == c.candidates - 1 ? s.first_trial : s.later_trial,
                  GetParam().counts[size_t(i)]);
    for (size_t i = 0; i < want.size(); ++i) {
      picked.push_back(thread_choice_pick(&c));
      thread_choice_record(&c, s.seconds);
    }
    EXPECT_EQ(picked, want) << s.seconds;
    EXPECT_EQ(c.trying, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Most, ThreadChoiceCandidates,
                         ::testing::Values(CandidatesCase{2, {1, 2}}, CandidatesCase{3, {1, 2, 3}},
                                           CandidatesCase{4, {1, 2, 4}},
                                           CandidatesCase{6, {1, 2, 4, 6}},
                                           CandidatesCase{8, {1, 2, 4, 8}},
                                           CandidatesCase{64, {1, 2, 4, 8, 16, 32, 64}}),
                         [](const ::testing::TestParamInfo<CandidatesCase> &i) {
                           return "most" + std::to_string(i.param.most);
                         });

struct SteadyCase {
  const char *name;
  std::map<int, double> us;
  int fastest;
};
class ThreadChoiceSteady : public ::testing::TestWithParam<SteadyCase> {};

// Under steady costs it settles on the fastest count, and the trials of the others cost
// a small share of the time: over a long run at most about 1/256 for each (the first
// trials again come sooner, at 1/64, 1/128 of the time).
TEST_P(ThreadChoiceSteady, RunsTheFastestAndTriesTheOthersInASmallShare) {
  thread_choice c;
  thread_choice_start(&c, 4);
  Timing timing = steady(GetParam().us);
  long settled = settle(c, timing), calls = 2000000;
  Calls r = run(c, timing, settled, calls);
  EXPECT_EQ(c.counts[c.best], GetParam().fastest) << "the count run outside trials";
  double ideal = double(calls - settled) * GetParam().us.at(GetParam().fastest) * 1e-6;
  EXPECT_LE(r.seconds, ideal * (1 + 2.5 / THREAD_CHOICE_RETRY_SHARE));
  for (int threads : {1, 2, 4}) {
    if (threads == GetParam().fastest) continue;
    EXPECT_GT(r.calls_on[threads], 0) << threads << " never tried again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Costs, ThreadChoiceSteady,
    ::testing::Values(SteadyCase{"four_fastest", {{1, 20}, {2, 13}, {4, 9}}, 4},
                      SteadyCase{"two_fastest", {{1, 500}, {2, 280}, {4, 300}}, 2},
                      SteadyCase{"one_fastest", {{1, 20}, {2, 40}, {4, 90}}, 1},
                      SteadyCase{"threads_far_slower", {{1, 20}, {2, 500}, {4, 1100}}, 1}),
    [](const ::testing::TestParamInfo<SteadyCase> &i) { return std::string(i.param.name); });

// The first calls of a trial wake the workers and are not counted: a count whose first
// calls are slow, the rest fast, is still chosen.
TEST(ThreadChoice, FirstCallOfATrialIsNotCounted) {
  thread_choice c;
  thread_choice_start(&c, 4);
  Timing timing = [](int threads, long call) {
    if (threads == 4 && call < THREAD_CHOICE_FIRST_CALLS + 3) return 1e-3;
    return threads == 4 ? 10e-6 : 20e-6;
  };
  long settled = settle(c, timing);
  Calls r = run(c, timing, settled, settled + 10);
  EXPECT_EQ(c.counts[c.best], 4) << "the count run outside trials";
}

// Load arrives: four threads, fastest so far, get ten times slower. It goes back to one
// thread within a few calls, and stays there while four stay slow.
TEST(ThreadChoice, LeavesACountThatGetsSlow) {
  thread_choice c;
  thread_choice_start(&c, 4);
  long load_from = 1000;
  Timing timing = four_change_at(load_from, 10, 100);
  run(c, timing, 0, load_from);
  ASSERT_EQ(thread_choice_pick(&c), 4);
  thread_choice_record(&c, timing(4, load_from - 1));
  long after = calls_until(c, timing, load_from, 1, 100);
  ASSERT_GE(after, 0) << "still on 4 threads 100 calls after they got slow";
  EXPECT_LE(after, 10);
  Calls r = run(c, timing, load_from + after + 1, 100000);
  EXPECT_EQ(c.counts[c.best], 1) << "the count run outside trials";
  EXPECT_LT(r.calls_on[4], 100000 / THREAD_CHOICE_RETRY_SHARE);
}

// Load leaves: four threads were slow, then get fast. It tries them again within a number
// of calls bounded by the costs (after one lost trial, 64 trials' worth of time) and
// moves to them.
TEST(ThreadChoice, TriesASlowCountAgainAndMovesWhenItGotFast) {
  thread_choice c;
  thread_choice_start(&c, 4);
  long fast_from = 1000000;
  Timing timing = [&](int threads, long call) {
    if (threads == 4) return call < fast_from ? 500e-6 : 10e-6;
    return threads == 2 ? 40e-6 : 20e-6;
  };
  fast_from = settle(c, timing);
  ASSERT_EQ(thread_choice_pick(&c), 1);
  thread_choice_record(&c, 20e-6);
  // Its trial took 24 calls of 500 us (20 to warm up): it is due once 64 times that have
  // passed, 38400 calls of one thread.
  const long bound = 38400;
  long tried = calls_until(c, timing, fast_from, 4, 2 * bound);
  ASSERT_GE(tried, 0) << "four threads not tried again in " << 2 * bound << " calls";
  EXPECT_LE(tried, bound + 1);
  EXPECT_GE(tried, bound / 2) << "tried again long before its share of time";
  Calls r = run(c, timing, fast_from + tried + 1, fast_from + tried + 400);
  EXPECT_EQ(c.counts[c.best], 4) << "the count run outside trials";
  // A trial of one or two threads may come (they are due too), no more than one.
  EXPECT_GE(r.calls_on[4], 400 - 2 * (1 + THREAD_CHOICE_COUNTED_MOST));
}

struct TrialLengthCase {
  const char *name;
  std::map<int, double> us;
  int best, tried;
  long calls;  // the trial's
};
class ThreadChoiceTrialLength : public ::testing::TestWithParam<TrialLengthCase> {};

// A trial of more threads than the best warms up for 10 ms of calls, while the workers
// wake and spread; one of fewer threads finds its workers awake, or needs none, and
// counts from its second call: such trials cost a fifth or less, at 16384 points.
TEST_P(ThreadChoiceTrialLength, WarmsUpOnlyForMoreThreadsThanTheBest) {
  const TrialLengthCase &t = GetParam();
  thread_choice c;
  thread_choice_start(&c, 4);
  Timing timing = steady(t.us);
  long call = settle(c, timing);
  ASSERT_EQ(c.counts[c.best], t.best);
  for (long end = call + THREAD_CHOICE_RETRY_CALLS; call < end; ++call) {
    int picked = thread_choice_pick(&c);
    if (c.trying >= 0 && picked == t.tried) break;
    thread_choice_record(&c, timing(picked, call));
  }
  ASSERT_EQ(c.counts[c.running], t.tried) << "never tried";
  long length = 0;
  for (; c.trying >= 0; ++length) {
    thread_choice_record(&c, timing(t.tried, call));
    if (c.trying >= 0) thread_choice_pick(&c);
  }
  EXPECT_EQ(length, t.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Costs, ThreadChoiceTrialLength,
    ::testing::Values(
        // 1 call, then 2 ms of calls of 150 us
        TrialLengthCase{"one_below_four", {{1, 150}, {2, 110}, {4, 80}}, 4, 1, 1 + 14},
        // 1 call, then 32 calls at most
        TrialLengthCase{"two_below_four", {{1, 20}, {2, 13}, {4, 9}}, 4, 2, 1 + 32},
        // 10 ms of calls of 90 us, then 2 ms
        TrialLengthCase{"four_above_one", {{1, 20}, {2, 40}, {4, 90}}, 1, 4, 112 + 23}),
    [](const ::testing::TestParamInfo<TrialLengthCase> &i) { return std::string(i.param.name); });

// However slow a count measured, it is tried again after a bounded number of calls.
TEST(ThreadChoice, TriesEveryCountAgainAfterABoundedNumberOfCalls) {
  thread_choice c;
  thread_choice_start(&c, 2);
  Timing timing = steady({{1, 1}, {2, 1e9}});
  settle(c, timing);
  long tried = calls_until(c, timing, 0, 2, THREAD_CHOICE_RETRY_CALLS + 2);
  EXPECT_GE(tried, THREAD_CHOICE_RETRY_CALLS - 2);
  EXPECT_LE(tried, THREAD_CHOICE_RETRY_CALLS);
}

// One slow call of the count running (another program took its CPU once) does not move
// the choice for good: it is back on the fastest count within a few calls.
TEST(ThreadChoice, OneSlowCallMovesTheChoiceForAWhileAtMost) {
  thread_choice c;
  thread_choice_start(&c, 4);
  Timing timing = [](int threads, long call) {
    if (call == 5000) return 2e-3;
    return threads == 4 ? 10e-6 : threads == 2 ? 14e-6 : 20e-6;
  };
  Calls r = run(c, timing, 0, 200000);
  EXPECT_EQ(c.counts[c.best], 4) << "the count run outside trials";
  EXPECT_GT(r.calls_on[4], 200000 * 98 / 100);
}

// A count that is fast in most calls but loses its CPUs every tenth call for a time slice
// (4 ms: other sessions on the same CPUs) costs more on average than one thread: it is
// left each time within a few calls and then tried again only after its share of time.
TEST(ThreadChoice, KeepsAwayFromACountWithFrequentSlowCalls) {
  thread_choice c;
  thread_choice_start(&c, 4);
  long fours = 0;
  Timing timing = [&](int threads, long) {
    if (threads == 1) return 20e-6;
    return ++fours % 10 == 0 ? 4e-3 : 10e-6;
  };
  long settled = settle(c, timing);
  Calls r = run(c, timing, settled, 400000);
  EXPECT_EQ(c.counts[c.best], 1) << "the count run outside trials";
  double ideal = double(400000 - settled) * 20e-6;
  EXPECT_LE(r.seconds, ideal * 1.04);
}

// A count that lost its first trial to a passing spell (its workers just started, a
// host allocator faulting pages in) is tried again soon after, not only after 256 of
// its trials' worth of time, and runs from then on.
TEST(ThreadChoice, TriesACountThatLostToAPassingSpellAgainSoon) {
  thread_choice c;
  thread_choice_start(&c, 4);
  long spell_until = 2000;
  Timing timing = four_change_at(spell_until, 300, 10);
  long settled = settle(c, timing);
  ASSERT_LT(settled, spell_until);
  ASSERT_EQ(thread_choice_pick(&c), 1);
  thread_choice_record(&c, 20e-6);
  // Due once twice the first share of its trial's time has passed: the trial took 41
  // calls of 300 us (34 to warm up), so 2 * 32 * 41 * 300 / 20 calls of one thread.
  const long bound = 39360;
  long tried = calls_until(c, timing, settled + 1, 4, THREAD_CHOICE_RETRY_SHARE * bound);
  ASSERT_GE(tried, 0);
  EXPECT_LE(tried, bound + 1);
  Calls r = run(c, timing, settled + tried + 1, settled + tried + 10000);
  EXPECT_EQ(c.counts[c.best], 4) << "the count run outside trials";
}

// A count that keeps losing is tried again less and less often: each wait twice the one
// before, until the waits are 256 of its trials' worth of time.
TEST(ThreadChoice, TriesALosingCountLessOftenUpToItsShare) {
  thread_choice c;
  thread_choice_start(&c, 2);
  Timing timing = steady({{1, 20}, {2, 100}});
  long settled = settle(c, timing);
  std::vector<long> starts = trial_starts(c, timing, 2, settled, 2000000);
  ASSERT_GE(starts.size(), 6u);
  starts.insert(starts.begin(), settled);  // its first trial lost: 64 trials' worth first
  std::vector<double> waits;
  for (size_t i = 1; i < starts.size(); ++i) waits.push_back(double(starts[i] - starts[i - 1]));
  for (size_t i = 1; i < 3; ++i) EXPECT_NEAR(waits[i] / waits[i - 1], 2, 0.1) << i;
  EXPECT_NEAR(waits.back() / waits[waits.size() - 2], 1, 0.05);
  // The longest wait: 256 trials' worth of time, a trial 120 calls of 100 us (100 to warm
  // up), in calls of one thread: 256 * 120 * 100 / 20.
  EXPECT_NEAR(waits.back(), 153600, waits.back() * 0.05);
}

// A few slow calls of four threads, 80 us a call otherwise, raise their average above
// two threads' 110 and start a trial of two. Two beat that average, not four as they run
// again: four are measured again before they are left, and stay. Slow for good, they
// are left after that second look.
TEST(ThreadChoice, MeasuresTheCountRunningAgainBeforeLeavingIt) {
  for (bool slow_for_good : {false, true}) {
    thread_choice c;
    thread_choice_start(&c, 4);
    // Soon after the first calls: two threads' next trial is not due for 1000 calls yet.
    long slow_from = 500, slow_to = slow_for_good ? LONG_MAX : slow_from + 6;
    Timing timing = [&](int threads, long call) {
      if (threads == 4) return (call >= slow_from && call < slow_to ? 400 : 80) * 1e-6;
      return (threads == 2 ? 110 : 150) * 1e-6;
    };
    long settled = settle(c, timing);
    slow_from += settled;
    slow_to += slow_for_good ? 0 : settled;
    run(c, timing, settled, slow_from);
    ASSERT_EQ(c.counts[c.best], 4);
    std::vector<long> starts = trial_starts(c, timing, 2, slow_from, slow_from + 300);
    ASSERT_EQ(starts.size(), 1u) << "a trial of two threads";
    EXPECT_EQ(c.counts[c.best], slow_for_good ? 2 : 4) << (slow_for_good ? "slow" : "fast again");
  }
}

// Four threads, fastest from the first calls, are left soon after for two in a spell
// that slows them more (other work on some of the CPUs). They ran faster than two while
// they were the choice: no win of the noise, and their next trial waits the first share
// of their trial's time, not twice that.
TEST(ThreadChoice, ACountLeftInASpellSoonAfterItWonIsNotBackedOff) {
  thread_choice c;
  thread_choice_start(&c, 4);
  long spell_from = 1000000;
  Timing timing = [&](int threads, long call) {
    bool spell = call >= spell_from;
    if (threads == 4) return (spell ? 170 : 80) * 1e-6;
    return (threads == 2 ? (spell ? 125 : 110) : 150) * 1e-6;
  };
  spell_from = settle(c, timing) + 2000;  // 160 ms as the choice: less than its share
  run(c, timing, spell_from - 2000, spell_from);
  ASSERT_EQ(c.counts[c.best], 4);
  long left = spell_from;
  while (c.counts[c.best] == 4 && left < spell_from + 1000) run(c, timing, left, left + 1), ++left;
  ASSERT_EQ(c.counts[c.best], 2) << "in the spell";
  // The first share of a trial of 12 ms (10 warming up, 2 counted), in calls of 125 us.
  long share = long(THREAD_CHOICE_RETRY_FIRST_SHARE * 12e-3 / 125e-6);
  std::vector<long> starts = trial_starts(c, timing, 4, left, left + 3 * share);
  ASSERT_FALSE(starts.empty()) << "four threads not tried again";
  EXPECT_LE(starts[0] - left, share * 11 / 10);
  EXPECT_GE(starts[0] - left, share * 9 / 10);
}

// Counts that cost about the same do not take turns each time a call or two loses a time
// slice (4 sessions on 4 CPUs): trials stay a small share of the calls.
TEST(ThreadChoice, CountsThatCostAboutTheSameDoNotTakeTurns) {
  thread_choice c;
  thread_choice_start(&c, 4);
  // Every count: 24-25 us a call, each 7th call 2.5 times that, and a burst of two such
  // calls in a row every 50th.
  Timing timing = [](int threads, long call) {
    double us = threads == 1 ? 24 : 25;
    if (call % 7 == 0 || call % 50 == 1 || call % 50 == 2) us *= 2.5;
    return us * 1e-6;
  };
  long settled = settle(c, timing), trials = 0;
  for (long call = settled; call < settled + 200000; ++call) {
    bool was_trying = c.trying >= 0;
    thread_choice_pick(&c);
    if (!was_trying && c.trying >= 0) ++trials;
    thread_choice_record(&c, timing(c.counts[c.running], call));
  }
  // 200000 calls are 6 s: a dozen trials after their backoff, where taking turns at each
  // slow burst would have made a thousand.
  EXPECT_LE(trials, 40);
}

// A plan called again after a pause: its first calls are slow (workers asleep, data out
// of the caches) but do not send it to another count; the same calls without a pause do.
TEST(ThreadChoice, CallsJustAfterAPauseDoNotMoveTheChoice) {
  for (bool paused : {true, false}) {
    thread_choice c;
    thread_choice_start(&c, 4);
    Timing timing = steady({{1, 20}, {2, 14}, {4, 10}});
    long settled = settle(c, timing);
    run(c, timing, settled, settled + 100000);
    ASSERT_EQ(c.counts[c.best], 4);
    if (paused) thread_choice_idle(&c, 0.1);
    bool moved = false;
    for (int i = 0; i < 40 && !moved; ++i) {  // 4 ms of calls of 100 us
      thread_choice_pick(&c);
      thread_choice_record(&c, 100e-6);
      moved = c.trying >= 0;
    }
    EXPECT_EQ(moved, !paused) << (paused ? "after a pause" : "without a pause");
  }
}

// The choices kept for plans: one for each plan, the same at each call, and a fresh one
// for a plan forgotten (its address may be a new plan's).
TEST(ThreadChoiceTable, KeepsOneChoiceForEachPlanUntilForgotten) {
  auto plan = [](uintptr_t i) { return reinterpret_cast<fftw_plan>(i * 64); };
  thread_choice *a = thread_choice_of(plan(1), 4);
  thread_choice *b = thread_choice_of(plan(2), 8);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->counts[b->candidates - 1], 8);
  for (int i = 0; i < 40; ++i) {  // the first calls: 2, then 5 for each count, of 5 ms
    thread_choice_pick(a);
    thread_choice_record(a, 5e-3);
  }
  EXPECT_EQ(thread_choice_of(plan(1), 4), a);
  EXPECT_EQ(a->trying, -1) << "the state was started again";
  forget_thread_choice(plan(1));
  thread_choice *again = thread_choice_of(plan(1), 4);
  EXPECT_EQ(again->trying, 0) << "a forgotten plan's state was kept";
  EXPECT_EQ(thread_choice_of(plan(2), 8), b);
  // More plans than slots: each new one still gets a fresh choice of its own.
  for (uintptr_t i = 3; i < 40; ++i) {
    thread_choice *p = thread_choice_of(plan(i), 4);
    EXPECT_EQ(p->trying, 0);
    thread_choice_pick(p);
    thread_choice_record(p, 1e-5);
  }
}
