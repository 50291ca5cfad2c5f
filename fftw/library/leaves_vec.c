/*
 * Which vector codelet runs a leaf: looked up by the leaf codelet itself, so a
 * plan (from the planner or from wisdom) stays FFTW's own.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "leaves_vec.h"

#define WISEFFT_LEAF_SIZES(X)                                                                   \
  X(1)                                                                                          \
  X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(20) X(25) \
      X(32) X(64)

#define WISEFFT_DECLARE(n)                                            \
  extern fftw_notw_codelet fftw_no_twiddle_##n, fftwi_no_twiddle_##n; \
  extern wisefft_notw_vec fftw_no_twiddle_##n##_vec, fftwi_no_twiddle_##n##_vec;
WISEFFT_LEAF_SIZES(WISEFFT_DECLARE)

struct leaf {
  int size;
  fftw_notw_codelet *codelet;
  wisefft_notw_vec *vec;
};

#define WISEFFT_ENTRY(n)                               \
  {n, fftw_no_twiddle_##n, fftw_no_twiddle_##n##_vec}, \
      {n, fftwi_no_twiddle_##n, fftwi_no_twiddle_##n##_vec},
/* Forward and backward of each size, in the order of the sizes above. */
static const struct leaf leaves[] = {WISEFFT_LEAF_SIZES(WISEFFT_ENTRY)};

/* At most two entries to compare: the planner's executor runs this at every loop. */
wisefft_notw_vec *wisefft_leaf_vec(int size, fftw_notw_codelet *codelet) {
  int k = size <= 16   ? size - 1
          : size == 20 ? 16
          : size == 25 ? 17
          : size == 32 ? 18
          : size == 64 ? 19
                       : -1;
  if (k < 0 || leaves[2 * k].size != size) return 0;
  if (leaves[2 * k].codelet == codelet) return leaves[2 * k].vec;
  if (leaves[2 * k + 1].codelet == codelet) return leaves[2 * k + 1].vec;
  return 0;
}
