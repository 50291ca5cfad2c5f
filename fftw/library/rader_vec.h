/*
 * Rader steps of the vector builds (fftw/library/rader_vec.c): WISEFFT_LANES adjacent
 * butterflies at a time, for FFTW's Rader step and the padded one alike.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_RADER_VEC_H
#define WISEFFT_RADER_VEC_H

#include "fftw-int.h"

/*
 * The first m - m % WISEFFT_LANES butterflies of a Rader step of radix p (the arguments of
 * a Rader codelet), their convolution on d's plan of N >= p - 1 points with d's omega (the
 * kernel's transform scaled by 1/N, the kernel repeated at the top where N > p - 1);
 * powers[k] = g^k mod p for k < p - 1. sign -1 transforms forward, +1 backward. Its
 * scratch: 2 N WISEFFT_LANES complex numbers from fftw_malloc, none where m <
 * WISEFFT_LANES. Returns how many butterflies it did; the caller does the rest one at a
 * time (wisefft_rader_butterflies).
 */
int wisefft_rader_vec(fftw_complex *A, const fftw_complex *W, int m, int p, int stride,
                      const fftw_rader_data *d, const int *powers, fftw_real sign);

/* FFTW's Rader codelets, in vector form (fftw/library/rader_vec.c). */
fftw_rader_codelet fftw_twiddle_rader, fftwi_twiddle_rader;

#endif
