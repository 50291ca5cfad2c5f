/*
 * The twiddle factors of the vector builds' twiddle codelets, laid out for WISEFFT_LANES
 * butterflies a vector: FFTW computes W[i * r1 + j], twiddle j of butterfly i; each block
 * of WISEFFT_LANES butterflies (WISEFFT_LANES * r1 values, in the same place as in FFTW's
 * order) holds instead, for each j, the butterflies' real parts and then their imaginary
 * parts, in the lane order of the codelet helpers (fftw/library/codelet_avx2.h). The last
 * m % WISEFFT_LANES butterflies keep FFTW's order. So a codelet called at a butterfly that
 * is a multiple of WISEFFT_LANES loads each twiddle with two plain loads, and a call that
 * ends before the last butterfly must end at such a multiple too.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_TWIDDLE_BLOCKS_H
#define WISEFFT_TWIDDLE_BLOCKS_H

#include "fftw.h"

/* FFTW's twiddles of m butterflies, r1 each (at most 63, the largest codelet's),
   rearranged in place. */
void wisefft_twiddle_blocks(fftw_complex *W, int m, int r1);

#endif
