// The copy of FFTW the module runs: the baseline one, one for x86-64-v3 processors (AVX2, FMA)
// or one for x86-64-v4 processors (AVX-512), the newest that the processor and the system
// support and the module carries. Chosen once per process, by the
// first call that reaches the library (an FFTW_MAKE_PLAN past its argument checks; FFTW_ONE
// needs a plan first), so that the library's wisdom and the kept plans all live in one copy.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_FFTW_COPIES_H
#define WISEFFT_FFTW_COPIES_H

#include <fftw.h>

// The entry points of one copy; plans and wisdom texts of a copy go back to its own.
struct wisefft_fftw_copy {
  fftw_plan (*create_plan_specific)(int n, fftw_direction dir, int flags, fftw_complex *in,
                                    int istride, fftw_complex *out, int ostride);
  void (*destroy_plan)(fftw_plan plan);
  void (*one)(fftw_plan plan, fftw_complex *in, fftw_complex *out);
  int (*threads_init)(void);
  void (*threads_one)(int nthreads, fftw_plan plan, fftw_complex *in, fftw_complex *out);
  fftw_status (*import_wisdom_from_string)(const char *text);
  char *(*export_wisdom_to_string)(void);
  // Entries added, and entries given other wisdom or forgotten, since the process began:
  // while both stay the same, so does the wisdom text (fftw/library/wisdom.patch).
  void (*wisdom_changes)(unsigned long *added, unsigned long *altered);
  // The text, from one exported before when the wisdom has only grown since, by `added`
  // entries; released with the copy's free.
  char *(*export_wisdom_grown)(const char *earlier, unsigned long added);
  void (*free)(void *p);
  // The copy's own hooks (fftw/boundary/memory.h installs them).
  fftw_malloc_type_function *malloc_hook;
  fftw_free_type_function *free_hook;
  fftw_die_type_function *die_hook;
};

// A copy's table, from the names in scope where it is expanded (copy_v3.cpp and
// copy_v4.cpp expand it under their build's renamed names). Needs fftw_threads.h.
#define WISEFFT_FFTW_COPY_ENTRIES                                                                  \
  {                                                                                                \
    fftw_create_plan_specific, fftw_destroy_plan, fftw_one, fftw_threads_init, fftw_threads_one,   \
        fftw_import_wisdom_from_string, fftw_export_wisdom_to_string, wisefft_wisdom_changes,      \
        wisefft_export_wisdom_grown, fftw_free, &fftw_malloc_hook, &fftw_free_hook, &fftw_die_hook \
  }

extern const wisefft_fftw_copy wisefft_fftw_baseline;
// Null where the module carries no such copy.
extern const wisefft_fftw_copy *const wisefft_fftw_v3;
extern const wisefft_fftw_copy *const wisefft_fftw_v4;

// The copy that runs; null before choose_running_fftw.
extern const wisefft_fftw_copy *wisefft_running_fftw;

// Chooses the copy unless done: the v4 one, else the v3 one, when it is there, the
// processor has every feature of its level and the system saves its registers. WISEFFT_CPU
// "baseline" or "v3" caps the choice at that copy. Reads the environment only at its
// first call.
void choose_running_fftw(void);

// Whether this processor and system run copy b (the baseline always; null never).
bool wisefft_fftw_copy_runs(const wisefft_fftw_copy *b);

// "baseline", "x86-64-v3" or "x86-64-v4".
const char *wisefft_fftw_copy_name(const wisefft_fftw_copy *b);

#endif
