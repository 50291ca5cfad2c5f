// FFTW_ONE on several threads. These tests load a build of the module that puts every
// transform on threads (wisefft_threaded: its threshold is 1 point instead of 4096), so
// that small lengths from seeded wisdom take the threaded path. Each case runs in a
// process of its own (WISEFFT_THREADS is read once per process, the pool is kept).
// The references come from the FFTW build the module runs (this program holds both, as
// the module does, and chooses the same way), and the choice itself is tested here too.
//
// On Linux the C library's pthread_create is interposed by this program: the module's
// references resolve to the definition below first, which counts thread starts and can
// refuse them.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <atomic>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "copies.h"
#include "support.h"
#include "thread_choice.h"
#include "under_valgrind.h"

#if defined(_WIN32)
// windows.h first
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#else
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)
// Thread starts, and refusals. refuse: 0 none, 1 every start, 2 every second start.
std::atomic<int> started{0}, refused{0}, refuse{0};

void reset_counts() { started = refused = 0; }
#endif

// CPU time of the whole process so far, in seconds.
double process_cpu_seconds() {
#if defined(_WIN32)
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto seconds = [](FILETIME t) {
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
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
  if (result == 0) ++started;
  return result;
}
#endif

// The lengths: a power of two and mixed-radix ones, all with a twiddle step. 441 = 3^2 * 7^2
// has no codelet for any of its cofactors and no factor of 11 to 16: every plan of it
// takes two twiddle steps, the first of at most 10 parts, so that 20 threads run nested
// loops.
static const int32_t thread_lengths[] = {256, 320, 441};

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
  // The build the references run in: the one the module chose (the same settings and
  // processor), unless a case names one.
  const wisefft_fftw_copy *ref = nullptr;
  // Plans n/dir in the module, and the same plan from the module's wisdom in this
  // program's own FFTW, which then measures nothing.
  fftw_plan plan(int32_t n, int32_t dir) {
    CallResult r = make_plan(n, dir);
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok()) return nullptr;
    if (!ref) {
      choose_running_fftw();
      ref = wisefft_running_fftw;
    }
    EXPECT_EQ(ref->import_wisdom_from_string(r.value->strings.at(0).c_str()), FFTW_SUCCESS);
    char *before = ref->export_wisdom_to_string();
    std::vector<fftw_complex> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    fftw_plan p = ref->create_plan_specific(n, fftw_direction(dir), FFTW_MEASURE | FFTW_USE_WISDOM,
                                            a.data(), 1, b.data(), 1);
    char *after = ref->export_wisdom_to_string();
    EXPECT_STREQ(after, before) << "the reference plan was measured anew, so may differ";
    ref->free(after);
    ref->free(before);
    return p;
  }
  // The reference's transform of x.
  std::vector<cdouble> reference_of(fftw_plan reference, const VarPtr &x, int32_t n) {
    std::vector<cdouble> want(static_cast<size_t>(n));
    ref->one(reference, reinterpret_cast<fftw_complex *>(x->data.data()),
             reinterpret_cast<fftw_complex *>(want.data()));
    return want;
  }
  // FFTW_ONE on the test signal; fails the test unless it equals fftw_one bit for bit.
  void expect_same_bits(fftw_plan reference, int32_t n) {
    VarPtr x = dcomplex_array(test_signal(size_t(n)));
    CallResult r = apply_plan(*x);
    ASSERT_TRUE(r.ok()) << r.error;
    std::vector<cdouble> want = reference_of(reference, x, n);
    ASSERT_EQ(r.value->data.size(), want.size() * sizeof(cdouble));
    EXPECT_EQ(std::memcmp(r.value->data.data(), want.data(), r.value->data.size()), 0)
        << "n=" << n << ": not the single-threaded transform's bits";
  }
};

// Whether FFTW's threaded executor runs a loop inside a loop's share for this plan: its
// first step splits into r parts, each of which gets threads / r threads for a step of
// its own.
bool nests(fftw_plan p, int threads) {
  const fftw_plan_node *root = p->root;
  if (root->type != FFTW_TWIDDLE) return false;
  return threads / root->nodeu.twiddle.size >= 2 &&
         root->nodeu.twiddle.recurse->type == FFTW_TWIDDLE;
}

struct BitsCase {
  int32_t n, dir;
  int threads;
  bool nested;  // a share of the first step runs a parallel loop of its own
};
class ThreadedBits : public Threaded, public ::testing::WithParamInterface<BitsCase> {};

// The pool keeps its workers: the first transform starts them, later ones start none,
// and the process keeps that many threads, no more.
TEST_P(ThreadedBits, AreTheSingleThreadedTransformsOnWorkersKeptForTheNext) {
  auto [n, dir, threads, nested] = GetParam();
  start(std::to_string(threads));
  fftw_plan reference = plan(n, dir);
  ASSERT_TRUE(reference);
  if (nested) {
    EXPECT_TRUE(nests(reference, threads)) << "no nested loop at n=" << n;
  }
  int before = thread_count();
#if !defined(_WIN32)
  reset_counts();
#endif
  expect_same_bits(reference, n);
  int kept = thread_count();
  EXPECT_GT(kept, before) << "the threaded path was not taken";
  EXPECT_LE(kept, before + threads - 1);
#if !defined(_WIN32)
  int first = started;
  EXPECT_EQ(kept, before + first);
#endif
  for (int round = 0; round < 5; ++round) expect_same_bits(reference, n);
  EXPECT_EQ(thread_count(), kept) << "threads started or ended after the first transform";
#if !defined(_WIN32)
  EXPECT_EQ(started.load(), first);
#endif
  ref->destroy_plan(reference);
}

// 2197 = 13^3 runs radix-13 steps, codelets the module's build adds to FFTW's; 1088 =
// 64 * 17 a generic or Rader step of 17 below a twiddle step.
INSTANTIATE_TEST_SUITE_P(Lengths, ThreadedBits,
                         ::testing::Values(BitsCase{256, -1, 2, false}, BitsCase{256, 1, 3, false},
                                           BitsCase{256, -1, 8, false}, BitsCase{320, -1, 3, false},
                                           BitsCase{320, 1, 2, false}, BitsCase{320, 1, 8, false},
                                           BitsCase{441, -1, 20, true}, BitsCase{441, 1, 20, true},
                                           BitsCase{2197, -1, 4, false},
                                           BitsCase{1088, 1, 3, false}),
                         [](const ::testing::TestParamInfo<BitsCase> &i) {
                           return "n" + std::to_string(i.param.n) +
                                  (i.param.dir < 0 ? "_forward" : "_backward") + "_threads" +
                                  std::to_string(i.param.threads);
                         });

// Unset, the count is measured: each plan tries every candidate count at its first calls
// (the most first, then down to one) and goes on trying them now and then. Every count
// gives the single-threaded bits, nested loops too. The calls run until every candidate
// has had its trial at the latest: the first calls, then a trial of each other candidate
// with its warm-up, each of them ending at a number of calls if not before.
TEST_F(Threaded, MeasuredCountsGiveTheSingleThreadedBits) {
  const int every_trial =
      THREAD_CHOICE_FIRST_CALLS +
      (THREAD_CHOICE_CANDIDATES - 1) * (THREAD_CHOICE_WARMUP_MOST + THREAD_CHOICE_COUNTED_MOST);
  start(std::nullopt);
  for (int32_t n : thread_lengths) {
    fftw_plan reference = plan(n, -1);
    ASSERT_TRUE(reference);
    for (int call = 0; call < every_trial; ++call) {
      expect_same_bits(reference, n);
      if (HasFailure()) break;
    }
    ref->destroy_plan(reference);
  }
#if !defined(_WIN32)
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) < 2) return;  // one count
#endif
  EXPECT_GT(thread_count(), 1) << "no count but one was tried";
}

// The build the module runs: the x86-64-v4 one, else the x86-64-v3 one, where the module has
// it and the processor and the system support it (as the compiler's own test tells), unless
// WISEFFT_CPU is "baseline" (the baseline) or "v3" (at most the v3 one); any other value is
// no setting. Its results are that build's bit for bit, and not the baseline's (or, where
// the baseline runs, the processor's build's).
struct BuildCase {
  const char *name;
  std::optional<std::string> setting;
};
class BuildChoice : public Threaded, public ::testing::WithParamInterface<BuildCase> {};

TEST_P(BuildChoice, IsTheProcessorsUnlessCapped) {
  start("1");
  const std::optional<std::string> &setting = GetParam().setting;
  if (setting)
    set_env("WISEFFT_CPU", *setting);
  else
    unset_env("WISEFFT_CPU");
  bool vector = setting != "baseline";
  bool v4 = wisefft_fftw_v4 && vector && setting != "v3" && __builtin_cpu_supports("x86-64-v4");
  bool v3 = !v4 && wisefft_fftw_v3 && vector && __builtin_cpu_supports("x86-64-v3");
  ref = v4 ? wisefft_fftw_v4 : v3 ? wisefft_fftw_v3 : &wisefft_fftw_baseline;
  const wisefft_fftw_copy *other =
      ref != &wisefft_fftw_baseline                            ? &wisefft_fftw_baseline
      : wisefft_fftw_v4 && __builtin_cpu_supports("x86-64-v4") ? wisefft_fftw_v4
      : wisefft_fftw_v3 && __builtin_cpu_supports("x86-64-v3") ? wisefft_fftw_v3
                                                               : nullptr;
  fftw_plan reference = plan(320, -1);
  ASSERT_TRUE(reference);
  expect_same_bits(reference, 320);
  if (other) {
    // The other build, planned from the same wisdom, differs in the last bits here: so the
    // comparison above tells the builds apart.
    VarPtr x = dcomplex_array(test_signal(320));
    std::vector<cdouble> chosen_bits = reference_of(reference, x, 320);
    const wisefft_fftw_copy *chosen = ref;
    ref = other;
    fftw_plan other_plan = plan(320, -1);
    EXPECT_NE(reference_of(other_plan, x, 320), chosen_bits);
    other->destroy_plan(other_plan);
    ref = chosen;
  }
  ref->destroy_plan(reference);
}

INSTANTIATE_TEST_SUITE_P(Settings, BuildChoice,
                         ::testing::Values(BuildCase{"unset", std::nullopt},
                                           BuildCase{"baseline", "baseline"}, BuildCase{"v3", "v3"},
                                           BuildCase{"empty", ""}, BuildCase{"other", "v4"}),
                         [](const ::testing::TestParamInfo<BuildCase> &i) {
                           return std::string(i.param.name);
                         });

// Kept workers compute with the calling thread's floating-point settings of each call,
// not those they started with (a Windows thread would start with the system's: another
// x87 precision, default SSE modes).
TEST_F(Threaded, ThreadsRoundAsTheCallingThreadDoes) {
  start("4");
  fftw_plan reference = plan(320, -1);
  ASSERT_TRUE(reference);
  VarPtr x = dcomplex_array(test_signal(320));
  auto *in = reinterpret_cast<fftw_complex *>(x->data.data());
  std::vector<cdouble> nearest(320), want(320);
  ref->one(reference, in, reinterpret_cast<fftw_complex *>(nearest.data()));
  ASSERT_TRUE(apply_plan(*x).ok());  // the workers start, rounding to nearest
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  CallResult upward = apply_plan(*x);
  ref->one(reference, in, reinterpret_cast<fftw_complex *>(want.data()));
  std::fesetround(FE_TONEAREST);
  ASSERT_TRUE(upward.ok()) << upward.error;
  ref->destroy_plan(reference);
  if (want == nearest) GTEST_SKIP() << "rounding modes are not honoured here (valgrind)";
  EXPECT_EQ(std::memcmp(upward.value->data.data(), want.data(), 320 * 16), 0);
}

// Idle, the workers spin a little after their last share (2 ms each), then sleep: a
// second without a call costs the process a few milliseconds of CPU time at most. A
// worker that never slept would cost a whole second. (Windows counts CPU time in ticks
// of about 16 ms.)
TEST_F(Threaded, IdleWorkersUseNoCpu) {
  start("4");
  fftw_plan reference = plan(320, 1);
  ASSERT_TRUE(reference);
  for (int i = 0; i < 20; ++i) expect_same_bits(reference, 320);
  double before = process_cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  double idle = process_cpu_seconds() - before;
#if defined(_WIN32)
  const double most = 0.050;
#else
  const double most = 0.020;
#endif
  EXPECT_LE(idle, most) << "the idle module used " << idle * 1e3 << " ms of CPU in a second";
  expect_same_bits(reference, 320);  // and sleeping workers wake for the next call
  ref->destroy_plan(reference);
}

#if !defined(_WIN32)
// The setting, with the process on two CPUs: unset and anything but a whole number from 1
// on gives the default, up to as many threads as CPUs, measured: the most of them run
// once the first calls on one thread are done.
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
  // A plan's loops bound its threads: a twiddle step's butterflies go out in blocks of 8 in
  // the v4 build, so some plans of 256 points offer only 8 threads; every plan of 1024
  // offers 16 (a radix r or 128 / r blocks).
  fftw_plan reference = plan(1024, -1);
  ASSERT_TRUE(reference);
  reset_counts();
  for (int i = 0; i < THREAD_CHOICE_FIRST_CALLS + 1; ++i) expect_same_bits(reference, 1024);
  int used = started + 1;  // the workers the transforms started, and the caller
  if (GetParam().threads == 16)
    EXPECT_GE(used, 16) << "above the default cap of 8, up to 64";
  else
    EXPECT_EQ(used, GetParam().threads);
  ref->destroy_plan(reference);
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
  ref->destroy_plan(reference);
}

// A worker that cannot be started leaves its share to the calling thread: same result,
// no message, the process goes on; the pool tries again at a later transform.
struct RefusalCase {
  const char *name;
  int mode;
};
class ThreadRefusal : public Threaded, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ThreadRefusal, FallsBackToFewerThreadsSilently) {
  start("4");
  reset_counts();
  for (int32_t n : thread_lengths) {
    fftw_plan reference = plan(n, -1);
    ASSERT_TRUE(reference);
    refuse = GetParam().mode;
    VarPtr x = dcomplex_array(test_signal(size_t(n)));
    CallResult r = apply_plan(*x);
    refuse = 0;
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.messages.empty());
    std::vector<cdouble> want = reference_of(reference, x, n);
    EXPECT_EQ(std::memcmp(r.value->data.data(), want.data(), r.value->data.size()), 0) << n;
    ref->destroy_plan(reference);
  }
  EXPECT_GT(refused.load(), 0);
  // Starts allowed again: the pool fills up to three workers at the next transforms.
  fftw_plan reference = plan(320, -1);
  ASSERT_TRUE(reference);
  for (int round = 0; round < 3; ++round) expect_same_bits(reference, 320);
  ref->destroy_plan(reference);
  EXPECT_GT(started.load(), 0) << "no worker was started once starts were allowed";
}

INSTANTIATE_TEST_SUITE_P(Refusals, ThreadRefusal,
                         ::testing::Values(RefusalCase{"every_start", 1},
                                           RefusalCase{"every_second_start", 2}),
                         [](const ::testing::TestParamInfo<RefusalCase> &i) {
                           return std::string(i.param.name);
                         });

// A host that forks after threaded transforms has a working module in the child, which
// has none of the parent's workers: a threaded transform there must not wait for them.
TEST_F(Threaded, ForkedChildTransformsOnItsOwnWorkers) {
  start("4");
  fftw_plan reference = plan(320, -1);
  ASSERT_TRUE(reference);
  for (int i = 0; i < 5; ++i) expect_same_bits(reference, 320);
  VarPtr x = dcomplex_array(test_signal(320));
  std::vector<cdouble> want = reference_of(reference, x, 320);
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit status: 0 the same bits, 1 an error, 2 other bits.
    int status = 0;
    for (int i = 0; i < 5 && status == 0; ++i) {
      CallResult r = apply_plan(*x);
      if (!r.ok())
        status = 1;
      else if (std::memcmp(r.value->data.data(), want.data(), 320 * 16) != 0)
        status = 2;
    }
    ref->destroy_plan(reference);  // _exit leaves the rest to the system
    _exit(status);
  }
  // A child stuck waiting would never end: it has a minute.
  int status = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pid_t ended = 0;
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child's transform did not return";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: FFTW_ONE failed in the child; 2: other bits";
  expect_same_bits(reference, 320);  // the parent's pool goes on
  ref->destroy_plan(reference);
}

// The pool allocates nothing per transform: many threaded transforms leave the heap as
// they found it, and start no thread after the first.
TEST_F(Threaded, MemoryStaysFlatOverManyThreadedTransforms) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps its own books";
#endif
  start("4");
  fftw_plan reference = plan(320, 1);
  ASSERT_TRUE(reference);
  VarPtr x = dcomplex_array(test_signal(320));
  auto round = [&] {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(apply_plan(*x).ok());
  };
  for (int i = 0; i < 5; ++i) round();
  const std::optional<size_t> settled = heap_in_use();
  if (!settled) {
    ref->destroy_plan(reference);
    GTEST_SKIP() << "this allocator keeps no statistics";
  }
  reset_counts();
  for (int i = 0; i < 50; ++i) round();
  size_t after = *heap_in_use();
  EXPECT_EQ(started.load(), 0);
  EXPECT_LE(after, *settled + 512)
      << "grew from " << *settled << " to " << after << " bytes in use";
  ref->destroy_plan(reference);
}
#endif

#if !defined(_WIN32)
// The pool itself, as this program's own FFTW holds it: FFTW's parallel loop.
extern "C" {
struct pool_loop_data {
  int min, max, thread_num;
  void *data;
};
void fftw_thread_spawn_loop(int loopmax, int nthreads, void *(*proc)(pool_loop_data *), void *data);
}

namespace {

// Busy for 20 us, the length of a small transform's share: long enough that every awake
// worker sees a share before it is taken.
void busy_as_a_share() {
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
  while (std::chrono::steady_clock::now() < until) continue;
}

// Counts the share's iterations, after a share's time.
void *count_iterations(pool_loop_data *d) {
  busy_as_a_share();
  static_cast<std::atomic<int> *>(d->data)->fetch_add(d->max - d->min);
  return nullptr;
}

// Times the other threads of this process have gone to sleep (voluntary context
// switches), all together.
long other_threads_sleeps() {
  long count = 0;
  const std::string self = std::to_string(syscall(SYS_gettid));
  for (const auto &task : fs::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);)
      if (line.compare(0, key.size(), key) == 0) count += std::atol(line.c_str() + key.size());
  }
  return count;
}

// Notes which threads ran a share, after a share's time.
struct ThreadsSeen {
  std::mutex lock;
  std::set<std::thread::id> ids;
};
void *note_thread(pool_loop_data *d) {
  busy_as_a_share();
  auto *seen = static_cast<ThreadsSeen *>(d->data);
  std::lock_guard<std::mutex> hold(seen->lock);
  seen->ids.insert(std::this_thread::get_id());
  return nullptr;
}
// A share of the outer loop: a loop of two shares of its own, as FFTW's executor runs
// when a transform's first step has fewer parts than it has threads.
void *run_inner_loop(pool_loop_data *d) {
  fftw_thread_spawn_loop(2, 2, note_thread, d->data);
  return nullptr;
}

}  // namespace

// After a loop on 8 threads, loops on 2 run back to back. They need one worker: the
// other six fall asleep once their spin runs out and stay asleep, instead of spinning
// for shares the first one takes, or being woken for each loop only to find its share
// gone (a thousand wake-ups in a thousand loops). A loop that needs them all wakes them.
TEST(ThreadPool, WorkersNoLoopNeedsStayAsleepWhileSmallerLoopsRun) {
  if (under_valgrind()) GTEST_SKIP() << "valgrind runs one thread at a time";
  std::atomic<int> done{0};
  fftw_thread_spawn_loop(8, 8, count_iterations, &done);
  ASSERT_EQ(done.load(), 8);
  for (int i = 0; i < 200; ++i) fftw_thread_spawn_loop(2, 2, count_iterations, &done);
  long before = other_threads_sleeps();
  done = 0;
  for (int i = 0; i < 1000; ++i) fftw_thread_spawn_loop(2, 2, count_iterations, &done);
  long sleeps = other_threads_sleeps() - before;
  EXPECT_EQ(done.load(), 2000);
  // A worker that loses its CPU may run out of spin and sleep now and then, most often
  // on one CPU; no more than about once in five loops.
  EXPECT_LT(sleeps, 500) << "the workers went to sleep " << sleeps << " times in 1000 loops";
  done = 0;
  fftw_thread_spawn_loop(80, 8, count_iterations, &done);
  EXPECT_EQ(done.load(), 80);
}

// Loops nested in a transform's shares get the workers the transform asked for: after
// loops of 4 let four of seven workers fall asleep, a loop of 8 threads whose 4 shares
// each run a loop of 2 wakes them again, rather than leaving the inner shares to the
// four threads already busy.
TEST(ThreadPool, NestedLoopsWakeTheWorkersTheirTransformAsksFor) {
  if (under_valgrind()) GTEST_SKIP() << "valgrind runs one thread at a time";
  std::atomic<int> done{0};
  fftw_thread_spawn_loop(8, 8, count_iterations, &done);
  for (int i = 0; i < 2000; ++i) fftw_thread_spawn_loop(4, 4, count_iterations, &done);
  ThreadsSeen seen;
  for (int i = 0; i < 2000 && seen.ids.size() < 8; ++i)
    fftw_thread_spawn_loop(4, 8, run_inner_loop, &seen);
  EXPECT_EQ(seen.ids.size(), 8u) << "threads that ran the inner loops' shares";
}
#endif
