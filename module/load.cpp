// The module's one export: IDL_Load registers the two routines with the host.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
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

extern "C" WISEFFT_EXPORT int IDL_Load(void) {
  return host_register_functions(routine_table, 1,
                                 int(sizeof routine_table / sizeof routine_table[0]));
}
