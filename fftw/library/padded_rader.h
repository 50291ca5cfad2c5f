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

#endif
