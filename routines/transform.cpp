// FFTW_ONE: one transform by the current plan, into a new double-complex array.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <string.h>

#include "routines.h"
#include "threads.h"

host_var *FFTW_ONE(HOST_ROUTINE_PARAMS) {
  (void)argc;
  host_var *x = argv[0];

  if (x->type == HOST_TYPE_STRING) host_reject_string(x, HOST_MSG_ERROR);
  if (!host_is_array(x)) host_reject_non_array(x, HOST_MSG_ERROR);
  host_ensure_simple(x);
  if (host_dim_count(x) > 1) host_message(HOST_MSG_TEXT, HOST_MSG_ERROR, "Input array must be 1-D");
  if (!current_plan)
    host_message(HOST_MSG_TEXT, HOST_MSG_ERROR,
                 "No plan to run: call FFTW_MAKE_PLAN with n > 0 and dir -1 or 1 first");
  host_count n = host_first_dim(x);
  if (n < current_plan->n)
    host_message(HOST_MSG_TEXT, HOST_MSG_ERROR, "Input array is shorter than the plan");

  host_var *result;
  fftw_complex *out =
      reinterpret_cast<fftw_complex *>(host_make_temp_vector(HOST_TYPE_DCOMPLEX, n, 0, &result));

  if (x->type != HOST_TYPE_DCOMPLEX) x = host_to_dcomplex(1, &x);
  host_count count;
  char *in;
  host_var_data(x, &count, &in, 1);

  run_plan(current_plan, reinterpret_cast<fftw_complex *>(in), out);
  // The plan covers its own length; the rest of a longer array is zero, not leftovers.
  if (n > current_plan->n)
    memset(out + current_plan->n, 0, size_t(n - current_plan->n) * sizeof(fftw_complex));
  return result;
}
