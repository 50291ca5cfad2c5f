/*
 * The vector versions (WISEFFT_LANES transforms a call) of the vector builds' no-twiddle
 * codelets, which fftw/generator/codelet_gen.cpp makes, for the executor's loops over a leaf's
 * sub-transforms, and versions for one transform, for plans of one leaf.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_LEAVES_VEC_H
#define WISEFFT_LEAVES_VEC_H

#include "fftw.h"

typedef void(wisefft_notw_vec)(const fftw_complex *in, fftw_complex *out, int istride, int ostride,
                               int idist, int odist);

/* The vector version of a plan's leaf codelet, or null where it has none. */
wisefft_notw_vec *wisefft_leaf_vec(int size, fftw_notw_codelet *codelet);

/*
 * One transform on contiguous arrays, vectorized within the transform, for a plan that is
 * one leaf (fftw_one): the vector versions above work across transforms, and the scalar
 * codelet leaves the vectors idle. Called with FFTW's leaf codelet; the same transform,
 * rounded alike but not to the same bits.
 */
typedef void(wisefft_notw_one)(const fftw_complex *in, fftw_complex *out);
#define WISEFFT_ONE_DECLARE(n)                                        \
  extern fftw_notw_codelet fftw_no_twiddle_##n, fftwi_no_twiddle_##n; \
  extern wisefft_notw_one fftw_no_twiddle_##n##_one, fftwi_no_twiddle_##n##_one;
WISEFFT_ONE_DECLARE(8)
WISEFFT_ONE_DECLARE(16)

/* The one-transform version of a leaf codelet, or null where it has none; 16 first. */
static __inline__ wisefft_notw_one *wisefft_leaf_one(fftw_notw_codelet *codelet) {
  return codelet == fftw_no_twiddle_16    ? fftw_no_twiddle_16_one
         : codelet == fftwi_no_twiddle_16 ? fftwi_no_twiddle_16_one
         : codelet == fftw_no_twiddle_8   ? fftw_no_twiddle_8_one
         : codelet == fftwi_no_twiddle_8  ? fftwi_no_twiddle_8_one
                                          : 0;
}

#endif
