/*
 * The vector versions (WISEFFT_LANES transforms a call) of the vector builds' no-twiddle
 * codelets, which fftw/generator/codelet_gen.cpp makes, for the executor's loops over a leaf's
 * sub-transforms.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_LEAVES_VEC_H
#define WISEFFT_LEAVES_VEC_H

#include "fftw.h"

typedef void(wisefft_notw_vec)(const fftw_complex *in, fftw_complex *out, int istride, int ostride,
                               int idist, int odist);

/* The vector version of a plan's leaf codelet, or null where it has none. */
wisefft_notw_vec *wisefft_leaf_vec(int size, fftw_notw_codelet *codelet);

#endif
