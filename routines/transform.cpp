// FFTW_ONE: one transform by the current plan, into a new double-complex array.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <string.h>

#include "memory.h"
#include "out_of_memory.h"
#include "routines.h"
#include "threads.h"

template <typename T>
static void widen(const char *from, fftw_complex *to, int n) {
  const T *x = reinterpret_cast<const T *>(from);
  for (int i = 0; i < n; ++i) {
    c_re(to[i]) = fftw_real(x[i]);
    c_im(to[i]) = 0.0;
  }
}

// x + 0i for the first n elements of an array of one real type code.
typedef void (*widener)(const char *from, fftw_complex *to, int n);

// The widener of a real type code; null for the complex types and the host's own.
static widener widener_of(int type) {
  switch (type) {
    case HOST_TYPE_BYTE: return widen<uint8_t>;
    case HOST_TYPE_INT: return widen<int16_t>;
    case HOST_TYPE_LONG: return widen<int32_t>;
    case HOST_TYPE_FLOAT: return widen<float>;
    case HOST_TYPE_DOUBLE: return widen<double>;
    case HOST_TYPE_UINT: return widen<uint16_t>;
    case HOST_TYPE_ULONG: return widen<uint32_t>;
    case HOST_TYPE_LONG64: return widen<int64_t>;
    case HOST_TYPE_ULONG64: return widen<uint64_t>;
  }
  return nullptr;
}

// The transform's input, as far as the plan reads: a double-complex array in place,
// anything else as a double-complex copy. Some hosts' conversion sets only the real parts
// of a real array's copy, so real arrays are widened here (x + 0i), in the same one pass
// over the copy; complex ones, and the host's own types, go through its conversion.
static fftw_complex *input_of(host_var *x) {
  host_count count;
  char *data;
  if (widener widen_real = widener_of(x->type)) {
    host_var *copy;
    auto *to = reinterpret_cast<fftw_complex *>(
        host_make_temp_vector(HOST_TYPE_DCOMPLEX, current_plan->n, 0, &copy));
    host_var_data(x, &count, &data, 1);
    widen_real(data, to, current_plan->n);
    return to;
  }
  if (x->type != HOST_TYPE_DCOMPLEX) x = host_to_dcomplex(1, &x);
  host_var_data(x, &count, &data, 1);
  return reinterpret_cast<fftw_complex *>(data);
}

// Plans with Rader or generic nodes allocate scratch at every run (plan_scratch.h): out
// of memory on one thread, with no other plan left to release, fails the call and leaves
// the plan as it was; on several, the room set aside before the threads started serves
// (threads.cpp). The host frees the arrays of a failed call.
static void run_current_plan(fftw_complex *in, fftw_complex *out) {
  static wisefft_recovery recovery;
  wisefft_recovery_push(&recovery);
  if (setjmp(recovery.to)) fail_library_call("Not enough memory to run the plan");
  run_plan(current_plan, in, out);
  wisefft_recovery_pop(&recovery);
}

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

  fftw_complex *in = input_of(x);
  run_current_plan(in, out);
  // The plan covers its own length; the rest of a longer array is zero, not leftovers.
  if (n > current_plan->n)
    memset(out + current_plan->n, 0, size_t(n - current_plan->n) * sizeof(fftw_complex));
  return result;
}
