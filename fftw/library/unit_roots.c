/*
 * Twiddle factors from tables of long-double roots (fftw/library/unit_roots.h).
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "unit_roots.h"

#include <math.h>

#include "fftw-int.h"

static const long double two_pi = 6.283185307179586476925286766559005768L;

static void fill(long double *t, int count, long long stride, int n) {
  int j;

  for (j = 0; j < count; ++j) {
    long double a = two_pi * (long double)(j * stride % n) / (long double)n;

    t[2 * j] = cosl(a);
    t[2 * j + 1] = -sinl(a);
  }
}

void wisefft_make_unit_roots(wisefft_unit_roots *r, int n) {
  int step = 1, high;

  while ((long long)step * step < n) ++step;
  high = n / step + 1;
  r->n = n;
  r->step = step;
  r->inverse_step = 1.0 / step;
  r->low = (long double *)fftw_malloc(2 * (step + high) * sizeof(long double));
  r->high = r->low + 2 * step;
  fill(r->low, step, 1, n);
  fill(r->high, high, step, n);
}

void wisefft_free_unit_roots(wisefft_unit_roots *r) {
  fftw_free(r->low);
  r->low = r->high = 0;
}

void wisefft_unit_root(const wisefft_unit_roots *r, long long k, fftw_complex *w) {
  /* k < n and m / step by a multiply: callers fill tables with these, an entry at a time */
  int m = k < r->n ? (int)k : (int)(k % r->n);
  int high = (int)(m * r->inverse_step), low = m - high * r->step;
  const long double *a, *b;

  if (low < 0)
    --high, low += r->step;
  else if (low >= r->step)
    ++high, low -= r->step;
  a = r->low + 2 * low;
  b = r->high + 2 * high;
  c_re(*w) = (fftw_real)(a[0] * b[0] - a[1] * b[1]);
  c_im(*w) = (fftw_real)(a[0] * b[1] + a[1] * b[0]);
}
