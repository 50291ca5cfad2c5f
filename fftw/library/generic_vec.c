/*
 * The generic step of the vector builds (in place of FFTW's generic.c): a twiddle step of
 * any radix r, WISEFFT_LANES adjacent butterflies a vector as the twiddle codelets run
 * them. Each butterfly's inputs are multiplied by their twiddles W[j * i], then an r-point
 * DFT whose roots W[(j * k mod r) * m] are the same for every butterfly runs on pairs of
 * inputs x_j, x_(r-j): the sum and difference of a pair meet the cosine and the sine of a
 * root, so the DFT takes about r^2 real multiply-adds a vector, where FFTW's takes 4 r^2 a
 * butterfly. The last m mod WISEFFT_LANES butterflies go through the same code one at a
 * time, every lane on the one butterfly. Same signature and twiddle table as FFTW's.
 * Its scratch is on the stack, for the radices below WISEFFT_GENERIC_MAX, those the planner
 * tries the step for; a larger one (from a wisdom file) runs FFTW's own step, which takes
 * the scratch the module sets aside for a generic step (routines/plan_scratch.cpp).
 * Included at the end of FFTW's generic.c, whose functions fftw/library/build-fftw2 renames
 * fftw_twiddle_generic_scalar and fftwi_twiddle_generic_scalar.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "codelet_vec.h"

#define WISEFFT_GENERIC_MAX 100

/* A complex value of WISEFFT_LANES butterflies. */
typedef struct {
  wisefft_vec re, im;
} wisefft_cvec;

/* How the butterflies of one call of wisefft_generic_step are read and written. */
enum wisefft_generic_access { WISEFFT_ADJACENT, WISEFFT_STRIDED, WISEFFT_ONE };

WISEFFT_VEC_INLINE wisefft_cvec wisefft_generic_load(const fftw_complex *p, int d,
                                                     enum wisefft_generic_access a) {
  wisefft_cvec x;
  if (a == WISEFFT_ADJACENT) {
    x.re = wisefft_vec_re(p);
    x.im = wisefft_vec_im(p);
  } else if (a == WISEFFT_STRIDED) {
    x.re = wisefft_vec_gather_re(p, d);
    x.im = wisefft_vec_gather_im(p, d);
  } else {
    x.re = wisefft_vec_one_re(p);
    x.im = wisefft_vec_one_im(p);
  }
  return x;
}

WISEFFT_VEC_INLINE void wisefft_generic_store(fftw_complex *p, int d, enum wisefft_generic_access a,
                                              wisefft_vec re, wisefft_vec im) {
  if (a == WISEFFT_ADJACENT)
    wisefft_vec_store(p, re, im);
  else if (a == WISEFFT_STRIDED)
    wisefft_vec_scatter(p, d, re, im);
  else
    wisefft_vec_store_one(p, re, im);
}

/*
 * Butterflies i .. i + WISEFFT_LANES - 1 (i alone for WISEFFT_ONE) of the step: element j
 * of butterfly i at A[(i + j * m) * stride], its twiddle W[j * i] (conjugated for the
 * inverse, sign -1). x holds r complex vectors; roots[q], the r-th roots of unity W[q * m]
 * of the step's direction.
 */
WISEFFT_VEC_INLINE void wisefft_generic_step(fftw_complex *A, const fftw_complex *W, int m, int r,
                                             int stride, int i, fftw_real sign,
                                             enum wisefft_generic_access a, wisefft_cvec *x,
                                             const fftw_complex *roots) {
  const int half = (r - 1) / 2, d = stride;
  int j, k;

  x[0] = wisefft_generic_load(A + i * stride, d, a);
  for (j = 1; j < r; ++j) {
    wisefft_cvec v = wisefft_generic_load(A + (i + j * m) * stride, d, a), w;
    /* Butterfly i + s's twiddle W[j * (i + s)]: j apart from lane to lane. */
    if (a == WISEFFT_ONE) {
      w.re = wisefft_vec_one_re(W + j * i);
      w.im = wisefft_vec_one_im(W + j * i);
    } else {
      w.re = wisefft_vec_gather_re(W + j * i, j);
      w.im = wisefft_vec_gather_im(W + j * i, j);
    }
    w.im = sign * w.im;
    x[j].re = v.re * w.re - v.im * w.im;
    x[j].im = v.re * w.im + v.im * w.re;
  }
  /* The pairs in place: x_j their sum, x_(r-j) their difference. */
  for (j = 1; j <= half; ++j) {
    wisefft_cvec s, t;
    s.re = x[j].re + x[r - j].re;
    s.im = x[j].im + x[r - j].im;
    t.re = x[j].re - x[r - j].re;
    t.im = x[j].im - x[r - j].im;
    x[j] = s;
    x[r - j] = t;
  }
  /* Output k and r - k from the same products: root^(j k) = c + i s, and the root of
     r - k is its conjugate. With an even r, x_(r/2) alone, its root (-1)^k. */
  for (k = 0; k <= r / 2; ++k) {
    const wisefft_vec zero = {0};
    wisefft_cvec sum = x[0], odd = {zero, zero};
    int q = 0; /* j * k mod r */
    if (r % 2 == 0) {
      if (k % 2) {
        sum.re = sum.re - x[r / 2].re;
        sum.im = sum.im - x[r / 2].im;
      } else {
        sum.re = sum.re + x[r / 2].re;
        sum.im = sum.im + x[r / 2].im;
      }
    }
    for (j = 1; j <= half; ++j) {
      fftw_real c, s;
      q += k;
      if (q >= r) q -= r;
      c = c_re(roots[q]);
      s = c_im(roots[q]);
      sum.re = sum.re + c * x[j].re;
      sum.im = sum.im + c * x[j].im;
      odd.re = odd.re + s * x[r - j].re;
      odd.im = odd.im + s * x[r - j].im;
    }
    /* sum + i odd, and sum - i odd. */
    wisefft_generic_store(A + (i + k * m) * stride, d, a, sum.re - odd.im, sum.im + odd.re);
    if (k > 0 && 2 * k != r)
      wisefft_generic_store(A + (i + (r - k) * m) * stride, d, a, sum.re + odd.im, sum.im - odd.re);
  }
}

WISEFFT_VEC_INLINE void wisefft_generic(fftw_complex *A, const fftw_complex *W, int m, int r,
                                        int stride, fftw_real sign) {
  wisefft_cvec x[WISEFFT_GENERIC_MAX];
  fftw_complex roots[WISEFFT_GENERIC_MAX];
  int i = 0, q;

  for (q = 0; q < r; ++q) {
    c_re(roots[q]) = c_re(W[q * m]);
    c_im(roots[q]) = sign * c_im(W[q * m]);
  }
  for (; i + WISEFFT_LANES <= m; i += WISEFFT_LANES)
    if (stride == 1)
      wisefft_generic_step(A, W, m, r, stride, i, sign, WISEFFT_ADJACENT, x, roots);
    else
      wisefft_generic_step(A, W, m, r, stride, i, sign, WISEFFT_STRIDED, x, roots);
  for (; i < m; ++i) wisefft_generic_step(A, W, m, r, stride, i, sign, WISEFFT_ONE, x, roots);
}

void fftw_twiddle_generic(fftw_complex *A, const fftw_complex *W, int m, int r, int n, int stride) {
  if (r >= WISEFFT_GENERIC_MAX)
    fftw_twiddle_generic_scalar(A, W, m, r, n, stride);
  else
    wisefft_generic(A, W, m, r, stride, 1.0);
}

void fftwi_twiddle_generic(fftw_complex *A, const fftw_complex *W, int m, int r, int n,
                           int stride) {
  if (r >= WISEFFT_GENERIC_MAX)
    fftwi_twiddle_generic_scalar(A, W, m, r, n, stride);
  else
    wisefft_generic(A, W, m, r, stride, -1.0);
}
