/*
 * The twiddle factors e^(-2 pi i k / n) from two tables of about sqrt(n) roots each,
 * computed and multiplied in long double and rounded once: as accurate as FFTW's sin and
 * cos of each factor's angle (more so at large n, where the angle's own rounding grows),
 * at a multiply each instead of a sine and a cosine.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_UNIT_ROOTS_H
#define WISEFFT_UNIT_ROOTS_H

#include "fftw.h"

typedef struct {
  int n, step;
  double inverse_step;
  long double *low;  /* e^(-2 pi i j / n), j < step: re, im */
  long double *high; /* e^(-2 pi i j step / n), j <= n / step */
} wisefft_unit_roots;

/* The tables for n >= 1 (from fftw_malloc); wisefft_free_unit_roots frees them. */
void wisefft_make_unit_roots(wisefft_unit_roots *r, int n);
void wisefft_free_unit_roots(wisefft_unit_roots *r);

/* w = e^(-2 pi i k / n) (so FFTW_FORWARD's sign), k >= 0. */
void wisefft_unit_root(const wisefft_unit_roots *r, long long k, fftw_complex *w);

#endif
