/*
 * The four-transform versions of the v3 builds' no-twiddle codelets (fftw/codelet_gen.cpp
 * makes them), for the executor's loops over a leaf's sub-transforms.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_LEAVES_V4_H
#define WISEFFT_LEAVES_V4_H

#include "fftw.h"

typedef void(wisefft_notw_v4)(const fftw_complex *in, fftw_complex *out, int istride, int ostride,
                              int idist, int odist);

/* The four-transform version of a plan's leaf codelet, or null where it has none. */
wisefft_notw_v4 *wisefft_leaf_v4(int size, fftw_notw_codelet *codelet);

#endif
