/*
 * Rader steps of the vector builds (fftw/library/rader_vec.h), in place of FFTW's
 * fftw_twiddle_rader and fftwi_twiddle_rader: WISEFFT_LANES adjacent butterflies a vector,
 * as the twiddle codelets run them: the permutation (adjacent butterflies' elements are
 * adjacent), the twiddles and the pointwise product run on vectors. The convolution's two
 * transforms run lane by lane on the step's plan of N points, each lane's N elements
 * together: transforming all the lanes at once through FFTW's vector recursion, element k
 * of lane s at k * WISEFFT_LANES + s, measured slower (docs/performance.md). The last
 * m % WISEFFT_LANES butterflies run one at a time (wisefft_rader_butterflies,
 * fftw/library/padded_rader.h); a step of fewer than WISEFFT_LANES butterflies FFTW's own code.
 * Included at the end of FFTW's rader.c, whose Rader codelets fftw/library/build-fftw2
 * renames fftw_twiddle_rader_scalar and fftwi_twiddle_rader_scalar.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "rader_vec.h"

#include "codelet_vec.h"
#include "padded_rader.h"
#include "twiddle_roots.h"

/* A complex value of WISEFFT_LANES butterflies. */
typedef struct {
  wisefft_vec re, im;
} wisefft_rader_cvec;

/* p[0], p[d], ...: adjacent loads where d is 1. */
WISEFFT_VEC_INLINE wisefft_rader_cvec wisefft_rader_load(const fftw_complex *p, int d) {
  wisefft_rader_cvec x;
  if (d == 1) {
    x.re = wisefft_vec_re(p);
    x.im = wisefft_vec_im(p);
  } else {
    x.re = wisefft_vec_gather_re(p, d);
    x.im = wisefft_vec_gather_im(p, d);
  }
  return x;
}

WISEFFT_VEC_INLINE void wisefft_rader_store(fftw_complex *p, int d, wisefft_vec re,
                                            wisefft_vec im) {
  if (d == 1)
    wisefft_vec_store(p, re, im);
  else
    wisefft_vec_scatter(p, d, re, im);
}

/* Each lane's N-point transform from in to out, lane s at s * N. */
static void wisefft_rader_transforms(const fftw_rader_data *rd, const fftw_complex *in,
                                     fftw_complex *out) {
  const int N = rd->plan->n;
  int s;

  for (s = 0; s < WISEFFT_LANES; ++s)
    fftw_executor_simple(N, in + s * N, out + s * N, rd->plan->root, 1, 1, rd->plan->recurse_kind);
}

/*
 * WISEFFT_LANES butterflies from A: element q of the first at A[q * ms], of the next d
 * further on (d = stride); their twiddles from W, p - 1 a butterfly. a and b hold N
 * elements of every lane, lane s at s * N. As the padded step's scalar code: the backward
 * transform is the forward one of the conjugate input, conjugated on output.
 */
WISEFFT_VEC_INLINE void wisefft_rader_lanes(fftw_complex *A, const fftw_complex *W, int ms, int p,
                                            int d, const fftw_rader_data *rd, const int *powers,
                                            fftw_real sign, fftw_complex *a, fftw_complex *b) {
  const int L = p - 1, N = rd->plan->n;
  const fftw_real conj = -sign;
  const fftw_complex *omega = rd->omega;
  const wisefft_vec zero = {0};
  wisefft_rader_cvec x0 = wisefft_rader_load(A, d), y;
  int k;

  x0.im = conj * x0.im;
  for (k = 0; k < L; ++k) {
    wisefft_rader_cvec x = wisefft_rader_load(A + powers[k] * ms, d), w;
    /* Butterfly i + s's twiddle k at W[(i + s) * L + k]: L apart from lane to lane. */
    w.re = wisefft_vec_gather_re(W + k, L);
    w.im = wisefft_vec_gather_im(W + k, L);
    x.im = conj * x.im;
    wisefft_rader_store(a + k, N, w.re * x.re - w.im * x.im, w.re * x.im + w.im * x.re);
  }
  for (; k < N; ++k) wisefft_rader_store(a + k, N, zero, zero);
  wisefft_rader_transforms(rd, a, b);

  y = wisefft_rader_load(b, N);
  wisefft_rader_store(A, d, x0.re + y.re, conj * (x0.im + y.im));
  /* the conjugate of the product, x[0] added at the mean: at every output */
  for (k = 0; k < N; ++k) {
    const fftw_real wr = c_re(omega[k]), wi = c_im(omega[k]);
    wisefft_rader_cvec x = wisefft_rader_load(b + k, N);
    y.re = wr * x.re - wi * x.im;
    y.im = -(wr * x.im + wi * x.re);
    if (k == 0) {
      y.re = y.re + x0.re;
      y.im = y.im - x0.im;
    }
    wisefft_rader_store(b + k, N, y.re, y.im);
  }
  wisefft_rader_transforms(rd, b, a);

  /* output g^-s = g^(L - s) takes a[s], conjugated (twice, backward) */
  y = wisefft_rader_load(a, N);
  wisefft_rader_store(A + ms, d, y.re, sign * y.im);
  for (k = 1; k < L; ++k) {
    y = wisefft_rader_load(a + L - k, N);
    wisefft_rader_store(A + powers[k] * ms, d, y.re, sign * y.im);
  }
}

int wisefft_rader_vec(fftw_complex *A, const fftw_complex *W, int m, int p, int stride,
                      const fftw_rader_data *d, const int *powers, fftw_real sign) {
  const int V = WISEFFT_LANES, N = d->plan->n, L = p - 1, ms = m * stride;
  int i;
  fftw_complex *a, *b;

  if (m < V) return 0;
  a = (fftw_complex *)fftw_malloc(2 * N * V * sizeof(fftw_complex));
  b = a + N * V;
  for (i = 0; i + V <= m; i += V)
    if (stride == 1)
      wisefft_rader_lanes(A + i, W + i * L, ms, p, 1, d, powers, sign, a, b);
    else
      wisefft_rader_lanes(A + i * stride, W + i * L, ms, p, stride, d, powers, sign, a, b);
  fftw_free(a);
  return i;
}

/* FFTW's Rader step: its twiddles and omega are those the code above takes, its convolution
   on its plan of p - 1 points. Fewer butterflies than a vector: FFTW's own code. */
static void wisefft_fftw_rader(fftw_complex *A, const fftw_complex *W, int m, int r, int stride,
                               fftw_rader_data *d, fftw_real sign) {
  int *powers;

  if (m < WISEFFT_LANES) {
    if (sign < 0)
      fftw_twiddle_rader_scalar(A, W, m, r, stride, d);
    else
      fftwi_twiddle_rader_scalar(A, W, m, r, stride, d);
    return;
  }
  powers = (int *)fftw_malloc((r - 1) * sizeof(int));
  wisefft_powers_mod(d->g, r, r - 1, powers);
  wisefft_rader_butterflies(A, W, m, wisefft_rader_vec(A, W, m, r, stride, d, powers, sign), r,
                            stride, d, powers, sign);
  fftw_free(powers);
}

void fftw_twiddle_rader(fftw_complex *A, const fftw_complex *W, int m, int r, int stride,
                        fftw_rader_data *d) {
  wisefft_fftw_rader(A, W, m, r, stride, d, FFTW_FORWARD);
}

void fftwi_twiddle_rader(fftw_complex *A, const fftw_complex *W, int m, int r, int stride,
                         fftw_rader_data *d) {
  wisefft_fftw_rader(A, W, m, r, stride, d, FFTW_BACKWARD);
}
