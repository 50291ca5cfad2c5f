// The module's one export: IDL_Load registers the two routines with the host.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#if defined(_WIN32)
#include <windows.h>
#endif

#include "host.h"
#include "routines.h"

#if defined(_WIN32)
#define WISEFFT_EXPORT __declspec(dllexport)
#else
#define WISEFFT_EXPORT __attribute__((visibility("default")))
#endif

// The host keeps this pointer for the life of the process.
static const host_routine_def routine_table[] = {
    {FFTW_MAKE_PLAN, "FFTW_MAKE_PLAN", 6, 6, 0, nullptr},
    {FFTW_ONE, "FFTW_ONE", 1, 1, 0, nullptr},
};

// Once the host has called IDL_Load the module stays in the process until it ends: the
// pool's workers (fftw/library/thread_pool.c) wait in its code for the next transform, and its kept
// plans and wisdom live in memory only its code frees. A host that unloads it leaves it in
// place, and its next load gets the same module back, state and all. On Windows that is a pin
// (the workers cannot be stopped at unload: that runs under the loader lock, where no thread
// can be waited for); on Linux the link marks the module never to be unloaded (-z nodelete).
static void stay_loaded(void) {
#if defined(_WIN32)
  HMODULE self;  // a pin holds the module for good; there is no handle to release
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&routine_table), &self);
#endif
}

#if defined(WISEFFT_NEEDS_SSE2)
// The 32-bit DLL's code is compiled for SSE2 (cmake/win32.cmake): on a processor without
// it, the first such instruction would end the host. These two functions are compiled
// for any x86 processor, and nothing of the module runs before them (it has no static
// constructors; the toolchain's start-up code is built for any x86 too).
#define ANY_X86 __attribute__((target("no-sse,no-sse2,fpmath=387")))
ANY_X86 static bool processor_runs_this_build(void) {
#if defined(WISEFFT_TEST_PROCESSOR_WITHOUT_SSE2)
  return false;  // a test's build, loaded on a processor that has it
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#endif
}
#else
#define ANY_X86
static bool processor_runs_this_build(void) { return true; }
#endif

extern "C" WISEFFT_EXPORT ANY_X86 int IDL_Load(void) {
  if (!processor_runs_this_build()) {
    host_message(HOST_MSG_TEXT, HOST_MSG_INFO,
                 "wisefft needs a processor with SSE2, and this one has none: not loaded");
    return 0;
  }
  stay_loaded();
  return host_register_functions(routine_table, 1,
                                 int(sizeof routine_table / sizeof routine_table[0]));
}
