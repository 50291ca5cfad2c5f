/*
 * The twiddle factors of the v3 builds' twiddle codelets, laid out for four butterflies a
 * vector: FFTW computes W[i * r1 + j], twiddle j of butterfly i; each block of four
 * butterflies (4 * r1 values, in the same place as in FFTW's order) holds instead, for each
 * j, the four real parts and then the four imaginary parts, lanes in the order 0, 2, 1, 3
 * of fftw/codelet_avx2.h. The last m % 4 butterflies keep FFTW's order. So a codelet called
 * at a butterfly that is a multiple of four loads each twiddle with two plain loads, and a
 * call that ends before the last butterfly must end at a multiple of four too.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_TWIDDLE_V4_H
#define WISEFFT_TWIDDLE_V4_H

#include "fftw.h"

/* FFTW's twiddles of m butterflies, r1 each (r1 at most 63), rearranged in place. */
void wisefft_twiddle_blocks(fftw_complex *W, int m, int r1);

#endif
