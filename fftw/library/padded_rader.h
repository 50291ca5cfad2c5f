/*
 * A Rader step whose cyclic convolution of length p - 1 is zero-padded to a smooth length
 * N >= 2p - 3, so that its two transforms run on the planner's fastest codelets, whatever
 * p - 1 factors into. Its plans are FFTW_RADER nodes with their own codelet and data (the
 * executors run them as they run FFTW's Rader steps); its wisdom entries have a node type
 * of their own, WISEFFT_PADDED_RADER, with the prime as signature.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_PADDED_RADER_H
#define WISEFFT_PADDED_RADER_H

#include "fftw-int.h"

/* One past FFTW 2.1.5's last node type, which it reads, keeps and never applies. */
#define WISEFFT_PADDED_RADER ((enum fftw_node_type)8)

/* The padded length for the prime p: the smallest 2^a 3^b 5^c 7^d >= 2p - 3, or 0 where
   p is too small for a Rader step (p < 3) or that length would not fit an int. */
int wisefft_padded_length(int p);

/* Whether the planner may take the step for the factor p of n: p a prime of at least 3 that
   divides n (and the padded length fits). */
int wisefft_pads_factor(int n, int p);

/* A padded Rader node for the factor p of n over the plan of n / p (as
   fftw_make_node_rader). */
fftw_plan_node *wisefft_make_node_padded_rader(int n, int p, fftw_direction dir,
                                               fftw_plan_node *recurse, int flags);

/*
 * Butterflies from .. m - 1 of the m of a Rader step of radix p (the arguments of a Rader
 * codelet), one at a time, for the padded step and (in the vector builds) for FFTW's: A[k *
 * m * stride] (k < p) the i-th one's inputs and outputs, W its p - 1 twiddles in the order
 * of the powers of g, powers[k] = g^k mod p; its convolution on d's plan of N >= p - 1
 * points with d's omega, the kernel's N-point transform scaled by 1/N (the kernel repeated
 * at the top where N > p - 1). sign -1 transforms forward, +1 backward (the conjugate's
 * forward transform, conjugated). Its scratch: 2N complex numbers from fftw_malloc, none
 * where from >= m.
 */
void wisefft_rader_butterflies(fftw_complex *A, const fftw_complex *W, int m, int from, int p,
                               int stride, const fftw_rader_data *d, const int *powers,
                               fftw_real sign);

#endif
