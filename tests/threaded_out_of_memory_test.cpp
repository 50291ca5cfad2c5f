// Running out of memory in a threaded transform of a plan that allocates when it runs
// (a prime factor of 17 or more: generic and Rader nodes; the vector builds' generic step
// keeps its scratch on the stack, so there the Rader steps of primes above 100 allocate,
// and the suite runs on the baseline build as well). The module built with the
// test-only allocation wrapper (WISEFFT_FAIL_ALLOCATIONS, fftw/boundary/memory.cpp) and with every
// transform on threads (WISEFFT_THREADS_FROM=1): its first allocation attempt in a
// transform call is the room set aside for the threads' scratch, the later ones are the
// scratch itself, on the calling thread and on the workers. No failure may end the
// process or change a bit of the result; with no room to set aside the plan runs on one
// thread, and only when that fails too does the call fail.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstring>

#include "support.h"

namespace {

// Threads of this process now; -1 where that cannot be told.
int thread_count() {
#if defined(__linux__)
  std::error_code ec;
  int count = 0;
  for (auto it = fs::directory_iterator("/proc/self/task", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++count;
  return ec ? -1 : count;
#else
  return -1;
#endif
}

class ThreadedOutOfMemory : public WisdomTest {
 protected:
  // WISEFFT_THREADS for this process, before its first transform.
  void start(int threads) {
    set_env("WISEFFT_THREADS", std::to_string(threads));
    use_seed();
  }
  void TearDown() override {
    no_faults();
    WisdomTest::TearDown();
  }

  // FFTW_ONE of the test signal of n points, as bytes; empty when the call failed.
  static std::vector<unsigned char> transform_bytes(int32_t n, std::string *error = nullptr) {
    VarPtr x = dcomplex_array(test_signal(size_t(n)));
    CallResult y = apply_plan(*x);
    if (error) *error = y.error;
    return y.ok() ? y.value->data : std::vector<unsigned char>{};
  }
};

struct ScratchCase {
  int32_t n;
  int threads;
  // Where not 0: the wisdom plans n by a Rader step of this prime at the root, of this node
  // type (3 FFTW's, 8 the padded one).
  int rader_type = 0, rader_prime = 0;
};
class ThreadedScratch : public ThreadedOutOfMemory,
                        public ::testing::WithParamInterface<ScratchCase> {};

// The threaded result is the one-thread result (the same plan, run with no room set
// aside), bit for bit, whichever allocations fail and on whichever thread: the room set
// aside serves them.
TEST_P(ThreadedScratch, FailuresOnAnyThreadLeaveTheResultsBits) {
  auto [n, threads, rader_type, rader_prime] = GetParam();
  start(threads);
  if (rader_type) {
    std::string text = read_file(wisdom);
    ASSERT_FALSE(text.empty());
    text.pop_back();
    write_file(wisdom, text + " (" + std::to_string(n) + " 529 -1 0 1 1 " +
                           std::to_string(rader_type) + " " + std::to_string(rader_prime) + " 0))");
  }
  ASSERT_TRUE(make_plan(n, -1).ok());
  int before = thread_count();
  const std::vector<unsigned char> threaded = transform_bytes(n);
  ASSERT_FALSE(threaded.empty());
  if (before > 0) {
    EXPECT_GT(thread_count(), before) << "the threaded path was not taken";
  }
  const std::vector<cdouble> expected = reference_dft(test_signal(size_t(n)), -1);
  std::vector<cdouble> values(static_cast<size_t>(n));
  std::memcpy(values.data(), threaded.data(), threaded.size());
  EXPECT_LT(max_abs_diff(values, expected), 1e-9);

  fail_allocations("1,1");  // no room set aside: one thread
  EXPECT_EQ(transform_bytes(n), threaded) << "one thread";
  // Every allocation after the room set aside, a few of them, one of them.
  for (const char *setting : {"2", "2,3", "3,1"}) {
    fail_allocations(setting);
    for (int round = 0; round < 10; ++round) {
      std::string error;
      std::vector<unsigned char> y = transform_bytes(n, &error);
      ASSERT_EQ(error, "") << "failing " << setting;
      ASSERT_EQ(y, threaded) << "failing " << setting << ", round " << round;
    }
  }
  no_faults();
  EXPECT_EQ(transform_bytes(n), threaded);
}

// 1088 = 64 * 17 has its generic or Rader step below a twiddle step, so in the threads'
// shares; 323 = 17 * 19 one at the root, on the calling thread, and one below; 2057 =
// 11^2 * 17 one at the root or below a radix-11 step. 303 = 3 * 101 has a Rader step at
// the root in every build. 9 * 101 by the wisdom: FFTW's or the padded Rader step of 101 at
// the root over 9 butterflies, which the vector builds run 4 or 8 at a time, then one.
INSTANTIATE_TEST_SUITE_P(Lengths, ThreadedScratch,
                         ::testing::Values(ScratchCase{1088, 2}, ScratchCase{1088, 8},
                                           ScratchCase{323, 3}, ScratchCase{2057, 4},
                                           ScratchCase{303, 3}, ScratchCase{9 * 101, 3, 3, 101},
                                           ScratchCase{9 * 101, 3, 8, 101}),
                         [](const ::testing::TestParamInfo<ScratchCase> &i) {
                           return "n" + std::to_string(i.param.n) + "_threads" +
                                  std::to_string(i.param.threads) +
                                  (i.param.rader_type == 3   ? "_fftw_rader"
                                   : i.param.rader_type == 8 ? "_padded_rader"
                                                             : "");
                         });

// No room to set aside costs no kept plan: the run goes on one thread instead. The plan
// of 16 points answers from the kept plans with no allocation at all.
TEST_F(ThreadedOutOfMemory, NoRoomToSetAsideReleasesNoKeptPlan) {
  const int32_t n = 1088;
  start(4);
  ASSERT_TRUE(make_plan(16, -1).ok());
  ASSERT_TRUE(make_plan(n, -1).ok());
  const std::vector<unsigned char> threaded = transform_bytes(n);
  ASSERT_FALSE(threaded.empty());
  fail_allocations("1,1");
  EXPECT_EQ(transform_bytes(n), threaded);
  fail_allocations("1");
  CallResult kept = make_plan(16, -1);
  EXPECT_TRUE(kept.ok()) << "the plan of 16 points was released: " << kept.error;
}

// With no room for the room set aside nor for one thread's scratch, the call fails with
// the host error, and the session goes on.
TEST_F(ThreadedOutOfMemory, NoRoomAtAllFailsTheCallAndTheSessionGoesOn) {
  const int32_t n = 303;  // a Rader step at the root in every build
  start(4);
  ASSERT_TRUE(make_plan(n, -1).ok());
  const std::vector<unsigned char> threaded = transform_bytes(n);
  ASSERT_FALSE(threaded.empty());
  for (int round = 0; round < 3; ++round) {
    fail_allocations("1");
    std::string error;
    EXPECT_TRUE(transform_bytes(n, &error).empty());
    EXPECT_EQ(error, "Not enough memory to run the plan");
    no_faults();
    EXPECT_EQ(transform_bytes(n), threaded);
  }
  ASSERT_TRUE(make_plan(12, 1).ok());
  VarPtr x = dcomplex_array(test_signal(12));
  CallResult y = apply_plan(*x);
  ASSERT_TRUE(y.ok()) << y.error;
  EXPECT_LT(max_abs_diff(elements(*y.value), reference_dft(test_signal(12), 1)), 1e-12);
}

}  // namespace
