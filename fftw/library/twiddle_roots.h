/*
 * The roots of unity FFTW's tables hold, w^k = e^(-2 pi i k / n) (the imaginary part with
 * FFTW_FORWARD's sign), each the product of two entries of tables of about sqrt(n) roots
 * kept in double-double arithmetic, rounded once to double: within a hair of half an ulp
 * at every n, where sin and cos of a rounded angle lose accuracy as n grows, and a few
 * times faster.
 *
 * Only +, -, * and / of doubles, each rounded once (compiled with -ffp-contract=off; 32-bit
 * x87 code rounds to double precision while it runs), and no library function: every
 * FFTW copy, on every system and under valgrind, computes the same bits.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_TWIDDLE_ROOTS_H
#define WISEFFT_TWIDDLE_ROOTS_H

#include "fftw-int.h"

typedef struct {
  int n, shift;
  /* w^l for l < 2^shift, and w^(h 2^shift) for h 2^shift < n: four arrays of doubles each */
  double *low, *high;
} wisefft_roots;

/* The tables for the n-th roots (n >= 1), in memory from fftw_malloc. */
void wisefft_roots_make(wisefft_roots *t, int n);
void wisefft_roots_free(wisefft_roots *t);

/* w[j] = w^(m k[j]) for j < count (0 <= m k[j] < n). */
void wisefft_roots_of(const wisefft_roots *t, int m, const int *k, int count, fftw_complex *w);

/* A twiddle step's table: w[(i - from) r + j] = w^(i order[j]) for from <= i < m, j < r
   (r >= 1, 0 <= i order[j] < n), as wisefft_roots_of row by row. */
void wisefft_roots_of_rows(const wisefft_roots *t, int from, int m, const int *order, int r,
                           fftw_complex *w);

/* w[k] = w^k for k < n. */
void wisefft_roots_in_order(const wisefft_roots *t, fftw_complex *w);

/* bytes from fftw_malloc for a table about to be filled whole: on Linux, where the block
   spans 64 KiB or more, its pages are faulted in by one call beforehand (a fault a page as
   they are first written costs more, up to a microsecond a page in virtual machines); the
   block is the same either way. */
void *wisefft_table_malloc(size_t bytes);

/* powers[j] = g^j mod p for j < count (0 <= g < p, p < 2^31). */
void wisefft_powers_mod(int g, int p, int count, int *powers);

#endif
