// FFTW_ONE on several threads. These tests load a build of the module that puts every
// transform with a twiddle step on threads (wisefft_threaded: one thread per point
// instead of per 65536), so that small lengths from seeded wisdom take the threaded path.
// Each case runs in a process of its own (WISEFFT_THREADS is read once per process).
//
// On Linux the C library's pthread_create and pthread_join are interposed by this
// program: the module's references resolve to the definitions below first, which count
// thread starts and can refuse them.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "support.h"

#if defined(_WIN32)
// windows.h first
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#else
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#endif

namespace {

#if !defined(_WIN32)
// Starts and joins; what the calling thread of FFTW_ONE started and has not joined yet,
// and the most of those at once (a thread loop of FFTW starts all of its threads, then
// joins them). refuse: 0 none, 1 every start, 2 every second start.
std::atomic<int> started{0}, joined{0}, refused{0}, refuse{0};
pthread_t caller;
int caller_outstanding = 0, caller_peak = 0;

void reset_counts() {
  started = joined = refused = 0;
  caller = pthread_self();
  caller_outstanding = caller_peak = 0;
}
#endif

// Threads of this process now; -1 where that cannot be told.
int thread_count() {
#if defined(_WIN32)
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
#else
  int count = 0;
  for (const auto &task : fs::directory_iterator("/proc/self/task")) {
    (void)task;
    ++count;
  }
  return count;
#endif
}

// Whether the count comes back to want. A joined thread leaves the system's list a moment
// after the join has returned (the kernel wakes the joiner before it releases the thread),
// so the count is watched for a bounded time; a thread still running stays past it.
bool thread_count_returns_to(int want) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    if (thread_count() == want) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

#if !defined(_WIN32)
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *data) {
  using create_fn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static const auto real = reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
  int mode = refuse;
  if (mode == 1 || (mode == 2 && (started + refused) % 2 == 1)) {
    ++refused;
    return EAGAIN;
  }
  int result = real(thread, attributes, start, data);
  if (result == 0) {
    ++started;
    if (pthread_equal(pthread_self(), caller))
      caller_peak = std::max(caller_peak, ++caller_outstanding);
  }
  return result;
}

extern "C" int pthread_join(pthread_t thread, void **value) {
  using join_fn = int (*)(pthread_t, void **);
  static const auto real = reinterpret_cast<join_fn>(dlsym(RTLD_NEXT, "pthread_join"));
  int result = real(thread, value);
  if (result == 0) {
    ++joined;
    if (pthread_equal(pthread_self(), caller)) --caller_outstanding;
  }
  return result;
}
#endif

// The lengths: a power of two and a mixed-radix one, both with a twiddle step.
static const int32_t thread_lengths[] = {256, 320};

// Measures the lengths once for the other cases (a fixture of the CTest run).
TEST(ThreadSeed, DISABLED_Measure) {
  std::remove(WISEFFT_SEED_WISDOM);
  set_env("IDL_FFTW_WISDOM", WISEFFT_SEED_WISDOM);
  load_module();
  for (int32_t n : thread_lengths)
    for (int32_t dir : {-1, 1}) ASSERT_TRUE(make_plan(n, dir).ok());
}

class Threaded : public WisdomTest {
 protected:
  // WISEFFT_THREADS for this process (nullopt: unset), before the first transform, and
  // the seeded wisdom.
  void start(std::optional<std::string> threads) {
    if (threads)
      set_env("WISEFFT_THREADS", *threads);
    else
      unset_env("WISEFFT_THREADS");
    use_seed();
  }
  // Plans n/dir in the module, and the same plan from the module's wisdom in this
  // program's own FFTW, which then measures nothing.
  fftw_plan plan(int32_t n, int32_t dir) {
    CallResult r = make_plan(n, dir);
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok()) return nullptr;
    EXPECT_EQ(fftw_import_wisdom_from_string(r.value->strings.at(0).c_str()), FFTW_SUCCESS);
    char *before = fftw_export_wisdom_to_string();
    std::vector<fftw_complex> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    fftw_plan p = fftw_create_plan_specific(n, fftw_direction(dir), FFTW_MEASURE | FFTW_USE_WISDOM,
                                            a.data(), 1, b.data(), 1);
    char *after = fftw_export_wisdom_to_string();
    EXPECT_STREQ(after, before) << "the reference plan was measured anew, so may differ";
    fftw_free(after);
    fftw_free(before);
    return p;
  }
  // FFTW_ONE on the test signal; fails the test unless it equals fftw_one bit for bit.
  void expect_same_bits(fftw_plan reference, int32_t n) {
    VarPtr x = dcomplex_array(test_signal(size_t(n)));
    CallResult r = fftw_one(*x);
    ASSERT_TRUE(r.ok()) << r.error;
    std::vector<cdouble> want(static_cast<size_t>(n));
    fftw_one(reference, reinterpret_cast<fftw_complex *>(x->data.data()),
             reinterpret_cast<fftw_complex *>(want.data()));
    ASSERT_EQ(r.value->data.size(), want.size() * sizeof(cdouble));
    EXPECT_EQ(std::memcmp(r.value->data.data(), want.data(), r.value->data.size()), 0)
        << "n=" << n << ": not the single-threaded transform's bits";
  }
};

struct BitsCase {
  int32_t n, dir;
  const char *threads;
};
class ThreadedBits : public Threaded, public ::testing::WithParamInterface<BitsCase> {};

TEST_P(ThreadedBits, AreTheSingleThreadedTransformsAndNoThreadOutlivesTheCall) {
  auto [n, dir, threads] = GetParam();
  start(threads);
  fftw_plan reference = plan(n, dir);
  ASSERT_TRUE(reference);
  int before = thread_count();
#if !defined(_WIN32)
  reset_counts();
#endif
  for (int round = 0; round < 3; ++round) expect_same_bits(reference, n);
  EXPECT_TRUE(thread_count_returns_to(before))
      << thread_count() << " threads, " << before
      << " before: threads left running after FFTW_ONE returned";
#if !defined(_WIN32)
  EXPECT_GT(started.load(), 0) << "the threaded path was not taken";
  EXPECT_EQ(joined.load(), started.load());
#endif
  fftw_destroy_plan(reference);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ThreadedBits,
                         ::testing::Values(BitsCase{256, -1, "2"}, BitsCase{256, 1, "3"},
                                           BitsCase{256, -1, "8"}, BitsCase{256, 1, "8"},
                                           BitsCase{320, -1, "3"}, BitsCase{320, 1, "2"},
                                           BitsCase{320, -1, "8"}, BitsCase{320, 1, "8"}),
                         [](const ::testing::TestParamInfo<BitsCase> &i) {
                           return "n" + std::to_string(i.param.n) +
                                  (i.param.dir < 0 ? "_forward" : "_backward") + "_threads" +
                                  i.param.threads;
                         });

// The threads compute with the calling thread's floating-point settings (a Windows
// thread would start with the system's: another x87 precision, default SSE modes).
TEST_F(Threaded, ThreadsRoundAsTheCallingThreadDoes) {
  start("4");
  fftw_plan reference = plan(320, -1);
  ASSERT_TRUE(reference);
  VarPtr x = dcomplex_array(test_signal(320));
  auto *in = reinterpret_cast<fftw_complex *>(x->data.data());
  std::vector<cdouble> nearest(320), want(320);
  fftw_one(reference, in, reinterpret_cast<fftw_complex *>(nearest.data()));
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  CallResult upward = fftw_one(*x);
  fftw_one(reference, in, reinterpret_cast<fftw_complex *>(want.data()));
  std::fesetround(FE_TONEAREST);
  ASSERT_TRUE(upward.ok()) << upward.error;
  fftw_destroy_plan(reference);
  if (want == nearest) GTEST_SKIP() << "rounding modes are not honoured here (valgrind)";
  EXPECT_EQ(std::memcmp(upward.value->data.data(), want.data(), 320 * 16), 0);
}

#if !defined(_WIN32)
// Threads FFTW_ONE ran on: the most the calling thread had started at once, plus itself.
static int threads_used() { return caller_peak + 1; }

// The setting, with the process on two CPUs: unset and anything but a whole number from 1
// on gives the default, as many threads as CPUs.
struct SettingCase {
  const char *name;
  std::optional<std::string> value;
  int threads;  // expected; 16 stands for "at least 16"
};
class ThreadSetting : public Threaded, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(ThreadSetting, GivesTheThreadCount) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "needs two CPUs";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &two), ++taken;
  ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);

  start(GetParam().value);
  fftw_plan reference = plan(256, -1);
  ASSERT_TRUE(reference);
  reset_counts();
  expect_same_bits(reference, 256);
  if (GetParam().threads == 16)
    EXPECT_GE(threads_used(), 16) << "above the default cap of 8, up to 64";
  else
    EXPECT_EQ(threads_used(), GetParam().threads);
  EXPECT_EQ(joined.load(), started.load());
  fftw_destroy_plan(reference);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ThreadSetting,
    ::testing::Values(SettingCase{"unset", std::nullopt, 2}, SettingCase{"one", "1", 1},
                      SettingCase{"three", "3", 3}, SettingCase{"hundred", "100", 16},
                      SettingCase{"empty", "", 2}, SettingCase{"zero", "0", 2},
                      SettingCase{"negative", "-3", 2}, SettingCase{"plus", "+3", 2},
                      SettingCase{"blank", " 3", 2}, SettingCase{"trailing", "3x", 2},
                      SettingCase{"junk", "many", 2}, SettingCase{"fraction", "2.5", 2},
                      SettingCase{"overflow", "99999999999", 2}),
    [](const ::testing::TestParamInfo<SettingCase> &i) { return std::string(i.param.name); });

TEST_F(Threaded, SettingIsReadAtTheFirstThreadedTransformThenKept) {
  start(std::nullopt);  // unset at load and while planning
  fftw_plan reference = plan(256, 1);
  ASSERT_TRUE(reference);
  set_env("WISEFFT_THREADS", "1");
  reset_counts();
  expect_same_bits(reference, 256);
  EXPECT_EQ(started.load(), 0) << "WISEFFT_THREADS=1 set before the first transform is honoured";
  set_env("WISEFFT_THREADS", "4");
  expect_same_bits(reference, 256);
  EXPECT_EQ(started.load(), 0) << "the setting is read once per process";
  fftw_destroy_plan(reference);
}

// A thread that cannot be created leaves its share to the calling thread: same result,
// no message, the process goes on (FFTW's own glue would end it).
struct RefusalCase {
  const char *name;
  int mode;
};
class ThreadRefusal : public Threaded, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ThreadRefusal, FallsBackToFewerThreadsSilently) {
  start("4");
  for (int32_t n : thread_lengths) {
    fftw_plan reference = plan(n, -1);
    ASSERT_TRUE(reference);
    reset_counts();
    refuse = GetParam().mode;
    VarPtr x = dcomplex_array(test_signal(size_t(n)));
    CallResult r = fftw_one(*x);
    refuse = 0;
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.messages.empty());
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(joined.load(), started.load());
    std::vector<cdouble> want(static_cast<size_t>(n));
    fftw_one(reference, reinterpret_cast<fftw_complex *>(x->data.data()),
             reinterpret_cast<fftw_complex *>(want.data()));
    EXPECT_EQ(std::memcmp(r.value->data.data(), want.data(), r.value->data.size()), 0) << n;
    fftw_destroy_plan(reference);
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, ThreadRefusal,
                         ::testing::Values(RefusalCase{"every_start", 1},
                                           RefusalCase{"every_second_start", 2}),
                         [](const ::testing::TestParamInfo<RefusalCase> &i) {
                           return std::string(i.param.name);
                         });

// Thread starts allocate nothing that outlives the call: many threaded transforms leave
// the heap as they found it.
TEST_F(Threaded, MemoryStaysFlatOverManyThreadedTransforms) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps its own books";
#endif
  start("4");
  fftw_plan reference = plan(320, 1);
  ASSERT_TRUE(reference);
  VarPtr x = dcomplex_array(test_signal(320));
  auto round = [&] {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(fftw_one(*x).ok());
  };
  for (int i = 0; i < 5; ++i) round();
  size_t settled = mallinfo2().uordblks;
  reset_counts();
  for (int i = 0; i < 50; ++i) round();
  size_t after = mallinfo2().uordblks;
  EXPECT_GT(started.load(), 1000);
  EXPECT_LE(after, settled + 512) << "grew from " << settled << " to " << after << " bytes in use";
  fftw_destroy_plan(reference);
}
#endif
