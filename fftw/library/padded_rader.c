/*
 * Rader's algorithm for a prime factor p, its convolution zero-padded
 * (fftw/library/padded_rader.h).
 *
 * Rader: with g a generator of the integers mod p, X[g^-s] = x[0] + sum_q x[g^q] b[s - q],
 * b[t] = w^(g^-t), a cyclic convolution of length L = p - 1. Zero-padding the sequence
 * to N >= 2L - 1 and repeating b at both ends makes it a cyclic convolution of length N,
 * whose first L outputs are those wanted. So two N-point transforms (the inverse one as
 * the forward one of the conjugate), the kernel's transform kept with the plan.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "padded_rader.h"

#include <limits.h>

#include "twiddle_roots.h"

#ifdef WISEFFT_LANES
#include "rader_vec.h"
#endif

/* Kept in FFTW's list of Rader data beside its own, which this bit keeps apart. */
#define PADDED_FLAG (1 << 30)

int wisefft_padded_length(int p) {
  int target, best = 0;
  long long f2, f3, f5, f7;

  if (p < 3 || p > INT_MAX / 4) return 0;
  target = 2 * p - 3;
  for (f7 = 1; f7 < 2LL * target; f7 *= 7)
    for (f5 = f7; f5 < 2LL * target; f5 *= 5)
      for (f3 = f5; f3 < 2LL * target; f3 *= 3) {
        for (f2 = f3; f2 < target; f2 *= 2)
          ;
        if (f2 <= INT_MAX && (!best || f2 < best)) best = (int)f2;
      }
  return best;
}

int wisefft_pads_factor(int n, int p) {
  return p > 2 && n % p == 0 && fftw_factor(p) == p && wisefft_padded_length(p);
}

static int power_mod_p(int x, int e, int p) {
  long long r = 1, b = x % p;

  for (; e; e >>= 1, b = b * b % p)
    if (e & 1) r = r * b % p;
  return (int)r;
}

/* The smallest generator, the one FFTW's Rader step takes. */
static int generator(int p) {
  int g, q, m, ok;

  for (g = 2; g < p; ++g) {
    ok = 1;
    for (m = p - 1, q = 2; ok && m > 1; ++q) {
      if (q > m / q) q = m;
      if (m % q) continue;
      ok = power_mod_p(g, (p - 1) / q, p) != 1;
      while (m % q == 0) m /= q;
    }
    if (ok) return g;
  }
  return 1; /* p == 2 */
}

/*
 * The data: FFTW's Rader data, its plan of N points, its omega the kernel's N-point
 * transform scaled by 1/N, followed in the same block by the L powers g^t mod p.
 */
static int *powers_of(fftw_rader_data *d) { return (int *)(d->omega + d->plan->n); }

static const int padded_order[1] = {0};

static fftw_rader_data *create_data(int p, int flags) {
  int n_pad = wisefft_padded_length(p), L = p - 1, t, g, ginv;
  fftw_real scale;
  fftw_complex *kernel;
  int *powers;
  wisefft_roots roots;
  fftw_rader_data *d = (fftw_rader_data *)fftw_malloc(sizeof(fftw_rader_data));

  d->plan = fftw_create_plan(n_pad, FFTW_FORWARD, flags & ~FFTW_NO_VECTOR_RECURSE);
  d->omega = (fftw_complex *)wisefft_table_malloc(n_pad * sizeof(fftw_complex) + L * sizeof(int));
  g = generator(p);
  ginv = power_mod_p(g, p - 2, p);
  powers = powers_of(d);
  wisefft_powers_mod(g, p, L, powers);

  /* b[t] = w^(g^-t) = w^(g^(L - t)) at 0 <= t < L and at N - L < t < N (there
     b[t - N + L]): w^(g^t) in order, then b[1..L-1] reversed */
  scale = 1.0 / n_pad;
  kernel = (fftw_complex *)wisefft_table_malloc(n_pad * sizeof(fftw_complex));
  wisefft_roots_make(&roots, p);
  wisefft_roots_of(&roots, 1, powers, L, kernel);
  wisefft_roots_free(&roots);
  c_re(kernel[0]) *= scale;
  c_im(kernel[0]) *= scale;
  for (t = 1; t <= L - t; ++t) { /* reversed and scaled in one pass */
    fftw_complex x = kernel[t], y = kernel[L - t];
    c_re(kernel[t]) = scale * c_re(y);
    c_im(kernel[t]) = scale * c_im(y);
    c_re(kernel[L - t]) = scale * c_re(x);
    c_im(kernel[L - t]) = scale * c_im(x);
  }
  for (t = L; t <= n_pad - L; ++t) c_re(kernel[t]) = c_im(kernel[t]) = 0;
  for (t = 1; t < L; ++t) kernel[n_pad - L + t] = kernel[t];
  fftw_executor_simple(n_pad, kernel, d->omega, d->plan->root, 1, 1, d->plan->recurse_kind);
  fftw_free(kernel);

  d->g = g;
  d->ginv = ginv;
  d->p = p;
  d->flags = flags | PADDED_FLAG;
  d->refcount = 1;
  d->next = NULL;
  /* FFTW's Rader twiddles: the factors in the order of the powers of g. A table of twiddles
     keeps the descriptor it was made for and is shared with any descriptor FFTW finds
     compatible: with one twiddle "in order" where FFTW's Rader descriptors have none,
     FFTW's and these never share one, so neither outlives the descriptor it keeps. */
  d->cdesc = (fftw_codelet_desc *)fftw_malloc(sizeof(fftw_codelet_desc));
  d->cdesc->name = NULL;
  d->cdesc->codelet = NULL;
  d->cdesc->size = p;
  d->cdesc->dir = FFTW_FORWARD;
  d->cdesc->type = FFTW_RADER;
  d->cdesc->signature = g;
  d->cdesc->ntwiddle = 1;
  d->cdesc->twiddle_order = padded_order;
  return d;
}

/* Shared by every plan of p (with these flags) while one lives, as FFTW's Rader data; the
   flags that make no other data (in place, vector recursion) left out. */
static fftw_rader_data *find_data(int p, int flags) {
  fftw_rader_data *d;

  flags = (flags & ~(FFTW_IN_PLACE | FFTW_NO_VECTOR_RECURSE)) | PADDED_FLAG;
  for (d = fftw_rader_top; d; d = d->next)
    if (d->p == p && d->flags == flags) {
      ++d->refcount;
      return d;
    }
  d = create_data(p, flags & ~PADDED_FLAG);
  d->next = fftw_rader_top;
  fftw_rader_top = d;
  return d;
}

void wisefft_rader_butterflies(fftw_complex *A, const fftw_complex *W, int m, int from, int p,
                               int stride, const fftw_rader_data *d, const int *powers,
                               fftw_real sign) {
  int n_pad = d->plan->n, L = p - 1, ms = m * stride, i, k;
  const fftw_complex *omega = d->omega;
  fftw_complex *a, *b;
  fftw_real conj = -sign; /* +1 forward: the input's imaginary part as it is */

  if (from >= m) return;
  a = (fftw_complex *)fftw_malloc(2 * n_pad * sizeof(fftw_complex));
  b = a + n_pad;
  for (i = from, A += from * stride, W += from * L; i < m; ++i, A += stride, W += L) {
    fftw_real a0r = c_re(A[0]), a0i = conj * c_im(A[0]);

    for (k = 0; k < L; ++k) {
      fftw_real wr = c_re(W[k]), wi = c_im(W[k]);
      fftw_real xr = c_re(A[powers[k] * ms]), xi = conj * c_im(A[powers[k] * ms]);

      c_re(a[k]) = wr * xr - wi * xi;
      c_im(a[k]) = wr * xi + wi * xr;
    }
    for (; k < n_pad; ++k) c_re(a[k]) = c_im(a[k]) = 0;
    fftw_executor_simple(n_pad, a, b, d->plan->root, 1, 1, d->plan->recurse_kind);

    c_re(A[0]) = a0r + c_re(b[0]);
    c_im(A[0]) = conj * (a0i + c_im(b[0]));

    /* the conjugate of the product, x[0] added at the mean: at every output */
    for (k = 0; k < n_pad; ++k) {
      fftw_real wr = c_re(omega[k]), wi = c_im(omega[k]);
      fftw_real xr = c_re(b[k]), xi = c_im(b[k]);

      c_re(b[k]) = wr * xr - wi * xi;
      c_im(b[k]) = -(wr * xi + wi * xr);
    }
    c_re(b[0]) += a0r;
    c_im(b[0]) -= a0i;
    fftw_executor_simple(n_pad, b, a, d->plan->root, 1, 1, d->plan->recurse_kind);

    /* output g^-s = g^(L - s) takes a[s], conjugated (twice, backward) */
    c_re(A[ms]) = c_re(a[0]);
    c_im(A[ms]) = sign * c_im(a[0]);
    for (k = 1; k < L; ++k) {
      c_re(A[powers[k] * ms]) = c_re(a[L - k]);
      c_im(A[powers[k] * ms]) = sign * c_im(a[L - k]);
    }
  }
  fftw_free(a);
}

/* The padded step's m butterflies: in the vector builds WISEFFT_LANES at a time, the rest
   one at a time. */
static void butterflies(fftw_complex *A, const fftw_complex *W, int m, int p, int stride,
                        fftw_rader_data *d, fftw_real sign) {
  int from = 0;

#ifdef WISEFFT_LANES
  from = wisefft_rader_vec(A, W, m, p, stride, d, powers_of(d), sign);
#endif
  wisefft_rader_butterflies(A, W, m, from, p, stride, d, powers_of(d), sign);
}

static void forward(fftw_complex *A, const fftw_complex *W, int m, int p, int stride,
                    fftw_rader_data *d) {
  butterflies(A, W, m, p, stride, d, FFTW_FORWARD);
}

static void backward(fftw_complex *A, const fftw_complex *W, int m, int p, int stride,
                     fftw_rader_data *d) {
  butterflies(A, W, m, p, stride, d, FFTW_BACKWARD);
}

fftw_plan_node *wisefft_make_node_padded_rader(int n, int p, fftw_direction dir,
                                               fftw_plan_node *recurse, int flags) {
  fftw_plan_node *node = fftw_make_node();

  node->type = FFTW_RADER;
  node->nodeu.rader.size = p;
  node->nodeu.rader.codelet = dir == FFTW_FORWARD ? forward : backward;
  node->nodeu.rader.rader_data = find_data(p, flags);
  node->nodeu.rader.recurse = recurse;
  fftw_use_node(recurse);
  node->nodeu.rader.tw =
      flags & FFTW_MEASURE ? fftw_create_twiddle(n, node->nodeu.rader.rader_data->cdesc) : 0;
  return node;
}
