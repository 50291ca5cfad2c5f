// A host that unloads the module and loads it again, as a full reset of its session does,
// or its clean-up before exit: right after threaded transforms, while the pool's workers
// still spin in the module's code, and many times over. The process must live, the routines
// must work after every load, and neither its threads nor its memory may grow.
// Each case runs in a process of its own.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include "support.h"

#if defined(_WIN32)
// windows.h first
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on
#else
#include <dlfcn.h>
#endif

namespace {

// The module as a host loads it, by its own calls to the system, and its IDL_Load.
void *open_module(const char *path) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path);
  EXPECT_NE(module, nullptr) << path << ": error " << GetLastError();
  if (!module) return nullptr;
  auto entry =
      reinterpret_cast<int (*)(void)>(reinterpret_cast<void *>(GetProcAddress(module, "IDL_Load")));
#else
  void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(module, nullptr) << dlerror();
  if (!module) return nullptr;
  auto entry = reinterpret_cast<int (*)(void)>(dlsym(module, "IDL_Load"));
#endif
  EXPECT_NE(entry, nullptr);
  if (!entry) return nullptr;
  EXPECT_EQ(entry(), 1);  // the host's answer, passed on
  return reinterpret_cast<void *>(module);
}

void close_module(void *module) {
#if defined(_WIN32)
  EXPECT_TRUE(FreeLibrary(static_cast<HMODULE>(module)));
#else
  EXPECT_EQ(dlclose(module), 0) << dlerror();
#endif
}

// Element k of the transform by its definition, the angle taken exactly from (j k mod n).
cdouble dft_element(const std::vector<cdouble> &x, int dir, size_t k) {
  const double pi = std::acos(-1.0);
  const size_t n = x.size();
  cdouble sum = 0;
  for (size_t j = 0; j < n; ++j)
    sum += x[j] * std::polar(1.0, dir * 2 * pi * double(j * k % n) / double(n));
  return sum;
}

struct UnloadCase {
  const char *name;
  const char *module;
  const char *seed;  // wisdom for n, or nullptr: the first round measures
  int32_t n;
  std::optional<const char *> threads;  // WISEFFT_THREADS; nullopt: unset
  bool workers;                         // whether the transforms start workers
  int rounds;
};

class Unload : public ::testing::TestWithParam<UnloadCase> {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() /
          ("wisefft-unload-" + std::to_string(rd() % 1000000) + "-" + GetParam().name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    set_env("IDL_FFTW_WISDOM", (dir / "wisdom.dat").string());
    if (GetParam().seed) fs::copy_file(GetParam().seed, dir / "wisdom.dat");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

// Every round loads the module, transforms, and unloads it at once after its last
// transform. The first round plans; the later ones find the module as the first left it
// (it stays loaded for the process): the current plan runs before any new plan, the plan
// asked for again is a kept one (no message, the same wisdom text), and the results are the
// first round's bits. The workers the first round started are all the threads added, and
// the heap is as the second round left it.
TEST_P(Unload, RightAfterTransformsThenLoadedAgainManyTimes) {
  const UnloadCase &c = GetParam();
  const char *preload = std::getenv("LD_PRELOAD");
  if (!c.seed && preload && std::strstr(preload, "vgpreload"))
    GTEST_SKIP() << "its first plan measures for seconds under valgrind; the test build's case "
                    "runs the same unloads";
  if (c.threads)
    set_env("WISEFFT_THREADS", *c.threads);
  else
    unset_env("WISEFFT_THREADS");
  VarPtr x = dcomplex_array(test_signal(size_t(c.n)));
  // The threads of the process once the first plan is made (the planner runs on the
  // calling thread), and after the first round's transforms.
  int threads_planned = 0, threads_after_first = 0;
  std::optional<size_t> heap_settled;
  std::string wisdom;
  std::vector<unsigned char> first;
  for (int round = 0; round < c.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t registered = minihost::registrations().size();
    void *module = open_module(c.module);
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(minihost::registrations().size(), registered + 1) << "IDL_Load registered nothing";
    if (round > 0) {
      CallResult carried = apply_plan(*x);  // the plan current at the last unload
      ASSERT_TRUE(carried.ok()) << carried.error;
      ASSERT_EQ(carried.value->data, first);
    }
    CallResult plan = make_plan(c.n, -1);
    ASSERT_TRUE(plan.ok()) << plan.error;
    if (round == 0) {
      wisdom = plan.value->strings.at(0);
      threads_planned = thread_count();
      ASSERT_GT(threads_planned, 0);
    } else {
      EXPECT_EQ(plan.value->strings.at(0), wisdom);
      EXPECT_EQ(message_texts(plan), std::vector<std::string>{}) << "not the kept plan";
    }
    for (int i = 0; i < 3; ++i) {
      CallResult r = apply_plan(*x);
      ASSERT_TRUE(r.ok()) << r.error;
      if (first.empty()) {
        first = r.value->data;
        std::vector<cdouble> got = elements(*r.value), want = test_signal(size_t(c.n));
        double scale = 0;  // the rounding of either sum grows with it
        for (cdouble v : want) scale += std::abs(v);
        for (size_t k : {size_t(0), size_t(1), size_t(c.n / 2), size_t(c.n / 3), size_t(c.n - 1)})
          EXPECT_LT(std::abs(got[k] - dft_element(want, -1, k)), 1e-13 * scale) << "element " << k;
      } else {
        ASSERT_EQ(r.value->data, first) << "not the first round's bits";
      }
    }
    close_module(module);  // the workers are still spinning after that last share
    const int threads = thread_count();
    if (round == 0) {
      threads_after_first = threads;
      if (c.workers) {
        EXPECT_GT(threads, threads_planned) << "the transforms started no worker";
        EXPECT_LE(threads, threads_planned + std::atoi(*c.threads) - 1);
      } else {
        EXPECT_EQ(threads, threads_planned);
      }
    } else {
      ASSERT_LE(threads, threads_after_first) << "threads grew with reloading";
    }
    if (round == 1) heap_settled = heap_in_use();
  }
  std::optional<size_t> heap = heap_in_use();
  if (heap && heap_settled) {
    EXPECT_LE(*heap, *heap_settled + 16384)
        << "the heap grew from " << *heap_settled << " to " << *heap << " bytes in use";
  }
}

// The shipped module at a length it threads on any machine (on four threads, by the
// setting), and without threads at a small length; the test build that threads every
// transform, for many more rounds. The seed is the test build's, measured by the same
// FFTW: it serves the shipped module too.
INSTANTIATE_TEST_SUITE_P(
    Modules, Unload,
    ::testing::Values(UnloadCase{"ShippedThreaded", WISEFFT_MODULE_PATH, nullptr, 1 << 17, "4",
                                 true, 10},
                      UnloadCase{"ShippedUnthreaded", WISEFFT_MODULE_PATH, WISEFFT_SEED_WISDOM, 256,
                                 std::nullopt, false, 100},
                      UnloadCase{"TestBuildThreaded", WISEFFT_THREADED_MODULE_PATH,
                                 WISEFFT_SEED_WISDOM, 320, "4", true, 200}),
    [](const ::testing::TestParamInfo<UnloadCase> &i) { return std::string(i.param.name); });

}  // namespace
