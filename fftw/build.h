// The FFTW build the module runs: the baseline one, one for x86-64-v3 processors (AVX2, FMA)
// or one for x86-64-v4 processors (AVX-512), the newest that the processor and the system
// support and the module carries. Chosen once per process, by the
// first call that reaches the library (an FFTW_MAKE_PLAN past its argument checks; FFTW_ONE
// needs a plan first), so that the library's wisdom and the kept plans all live in one build.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_FFTW_BUILD_H
#define WISEFFT_FFTW_BUILD_H

#include <fftw.h>

// The entry points of one build; plans and wisdom texts of a build go back to its own.
struct fftw_build {
  fftw_plan (*create_plan_specific)(int n, fftw_direction dir, int flags, fftw_complex *in,
                                    int istride, fftw_complex *out, int ostride);
  void (*destroy_plan)(fftw_plan plan);
  void (*one)(fftw_plan plan, fftw_complex *in, fftw_complex *out);
  int (*threads_init)(void);
  void (*threads_one)(int nthreads, fftw_plan plan, fftw_complex *in, fftw_complex *out);
  fftw_status (*import_wisdom_from_string)(const char *text);
  char *(*export_wisdom_to_string)(void);
  void (*free)(void *p);
  // The build's own hooks (fftw/memory.h installs them).
  fftw_malloc_type_function *malloc_hook;
  fftw_free_type_function *free_hook;
  fftw_die_type_function *die_hook;
};

// A build's table, from the names in scope where it is expanded (build_v3.cpp and
// build_v4.cpp expand it under their build's names). Needs fftw_threads.h.
#define FFTW_BUILD_ENTRIES                                                                       \
  {                                                                                              \
    fftw_create_plan_specific, fftw_destroy_plan, fftw_one, fftw_threads_init, fftw_threads_one, \
        fftw_import_wisdom_from_string, fftw_export_wisdom_to_string, fftw_free,                 \
        &fftw_malloc_hook, &fftw_free_hook, &fftw_die_hook                                       \
  }

extern const fftw_build fftw_baseline;
// Null where the module has no such build.
extern const fftw_build *const fftw_v3;
extern const fftw_build *const fftw_v4;

// The build chosen; null before choose_fftw_build.
extern const fftw_build *fftw_chosen;

// Chooses the build unless done: the v4 one, else the v3 one, when it is there, the
// processor has every feature of its level and the system saves its registers. WISEFFT_CPU
// "baseline" or "v3" caps the choice at that build. Reads the environment only at its
// first call.
void choose_fftw_build(void);

// Whether this processor and system run build b (the baseline always; null never).
bool fftw_build_runs(const fftw_build *b);

// "baseline", "x86-64-v3" or "x86-64-v4".
const char *fftw_build_name(const fftw_build *b);

#endif
