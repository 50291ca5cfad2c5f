// FFTW_MAKE_PLAN: plans a 1-D complex transform by measuring, with wisdom, and keeps
// the wisdom file in step. A plan this process made before is taken from the kept ones.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <stdint.h>
#include <stdio.h>

#include "copies.h"
#include "kept_plans.h"
#include "memory.h"
#include "out_of_memory.h"
#include "routines.h"
#include "wisdom.h"

fftw_plan current_plan = nullptr;

// Data address of a sample array as double complex, converting other types to a
// temporary copy so that the planner's scratch writes never reach the caller's array.
static fftw_complex *sample_data(host_var *v, host_count *count) {
  if (v->type != HOST_TYPE_DCOMPLEX) v = host_to_dcomplex(1, &v);
  char *data;
  host_var_data(v, count, &data, 1);
  return reinterpret_cast<fftw_complex *>(data);
}

// The planner reads and writes elements 0, stride, ..., (n-1)*stride of each sample
// array, with int arithmetic: refuse any call where that runs outside the array. With
// stride 0 the arrays must still hold n elements: the library's tables for a length grow
// with it, and a length that exhausts memory ends the process, so a one-element array
// must not be able to ask for any length at all.
static void check_extent(int32_t n, int32_t stride, host_count count, const char *too_short,
                         const char *negative) {
  if (n > 1 && stride < 0) host_message(HOST_MSG_TEXT, HOST_MSG_ERROR, negative);
  int64_t extent = stride == 0 ? n : int64_t(n - 1) * stride + 1;
  if (extent > INT32_MAX || extent > count) host_message(HOST_MSG_TEXT, HOST_MSG_ERROR, too_short);
}

host_var *FFTW_MAKE_PLAN(HOST_ROUTINE_PARAMS) {
  (void)argc;
  host_var *in = argv[2], *out = argv[4];

  host_ensure_simple(argv[0]);
  host_ensure_simple(argv[1]);
  if (!host_is_array(in)) host_reject_non_array(in, HOST_MSG_ERROR);
  host_ensure_simple(argv[3]);
  if (!host_is_array(out)) host_reject_non_array(out, HOST_MSG_ERROR);
  host_ensure_simple(argv[5]);

  int32_t n = host_long_scalar(argv[0]);
  int32_t dir = host_long_scalar(argv[1]);
  int32_t istride = host_long_scalar(argv[3]);
  int32_t ostride = host_long_scalar(argv[5]);

  host_count in_count, out_count;
  fftw_complex *in_data = sample_data(in, &in_count);
  fftw_complex *out_data = sample_data(out, &out_count);

  // Only a length and direction the library accepts make it touch the arrays.
  if (n > 0 && (dir == FFTW_FORWARD || dir == FFTW_BACKWARD)) {
    check_extent(n, istride, in_count, "Input sample array is too short for n and istride",
                 "istride must not be negative when n is above 1");
    check_extent(n, ostride, out_count, "Output sample array is too short for n and ostride",
                 "ostride must not be negative when n is above 1");
  }

  // Past the checks, the first call to reach the library chooses the FFTW copy and gives it
  // the module's hooks, then reads the file into it.
  choose_running_fftw();
  install_memory_hooks();
  // Out of memory with nothing left to release (or a fault of the library's own): the
  // call fails, leaving the current plan, the kept plans, the saved wisdom and the file
  // as they were. A plan made but not saved yet goes again.
  static wisefft_recovery recovery;
  static fftw_plan unsaved;
  unsaved = nullptr;
  wisefft_recovery_push(&recovery);
  if (setjmp(recovery.to)) {
    if (unsaved) wisefft_running_fftw->destroy_plan(unsaved);
    char need[64];
    snprintf(need, sizeof need, "Not enough memory to plan %d points", int(n));
    fail_library_call(need);
  }
  load_wisdom_once();
  // A kept plan needs no planner: the library rebuilds its tables at every plan, even from
  // wisdom. Nothing is learnt then, so saved_wisdom is still the library's wisdom and the
  // file is in step.
  // Until the new plan is kept, the plan current before the call stays the one in use,
  // which the hook never releases.
  fftw_plan plan = find_kept_plan(n, dir, istride, ostride);
  if (!plan) {
    plan = wisefft_running_fftw->create_plan_specific(n, static_cast<fftw_direction>(dir),
                                                      FFTW_MEASURE | FFTW_USE_WISDOM, in_data,
                                                      istride, out_data, ostride);
    unsaved = plan;
    save_wisdom_if_changed();
    unsaved = nullptr;
    if (plan) keep_plan(plan, n, dir, istride, ostride);
  }
  wisefft_recovery_pop(&recovery);
  current_plan = plan;

  host_var *result = host_make_temp();
  host_store_string(&result->value, saved_wisdom);
  result->type = HOST_TYPE_STRING;
  return result;
}
