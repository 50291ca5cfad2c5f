/*
 * Roots of unity in double-double arithmetic (fftw/library/twiddle_roots.h).
 *
 * A double-double x = hi + lo, |lo| <= ulp(hi) / 2, carries about 106 bits. The operations
 * below are the error-free transformations: TwoSum (Knuth) and TwoProduct by Dekker's
 * splitting, exact only where every operation is rounded once to double, hence no fused
 * multiply-add and double precision on x87.
 *
 * The tables: w^l for l < 2^s, w^(h 2^s) for h 2^s < n, with 2^2s >= n. An entry every
 * ANCHOR is computed from its angle (a Taylor series after reduction by quarter turns); the
 * entries between are the anchor times a power of w (of w^(2^s)) below ANCHOR, the powers
 * from one chain of multiplications, each adding an error of about 2^-104. The tables keep
 * each part of a root as a head of 26 bits and the rest rounded to double (within 2^-79). A
 * factor w^k, k = h 2^s + l, is high[h] low[l]: the products of heads are exact, their sums'
 * errors kept by TwoSum, the other terms added, then rounded once: within half an ulp and
 * about 2^-76.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "twiddle_roots.h"

#include <stdint.h>
#if defined(__linux__)
#include <sys/mman.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 /* Linux 5.14; older kernels refuse it, which changes nothing */
#endif
#endif

typedef struct {
  double hi, lo;
} dd;

typedef struct {
  dd re, im;
} ddc;

/* 2^27 + 1: splits a double into two halves of 26 bits whose products are exact. */
#define SPLITTER 134217729.0
#define ANCHOR 32
#define TAYLOR_TERMS 14

/* A table's four arrays, of `size` doubles each (wisefft_roots' low or high): each part of
   a root as a head of 26 bits and the rest rounded to double. */
typedef struct {
  double *restrict re_h, *restrict re_m, *restrict im_h, *restrict im_m;
} parts;

static parts parts_of(double *table, int size) {
  parts a;
  a.re_h = table;
  a.re_m = table + size;
  a.im_h = table + 2 * size;
  a.im_m = table + 3 * size;
  return a;
}

static dd fast_two_sum(double a, double b) { /* |a| >= |b| */
  dd r;
  r.hi = a + b;
  r.lo = b - (r.hi - a);
  return r;
}

static dd two_sum(double a, double b) {
  dd r;
  double bb;
  r.hi = a + b;
  bb = r.hi - a;
  r.lo = (a - (r.hi - bb)) + (b - bb);
  return r;
}

static void split(double a, double *h, double *l) {
  double t = SPLITTER * a;
  *h = t - (t - a);
  *l = a - *h;
}

/* The error of p = a * b rounded, from the halves of a and b. */
static double product_error(double ah, double al, double bh, double bl, double p) {
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

static dd two_product(double a, double b) {
  double ah, al, bh, bl;
  dd r;
  split(a, &ah, &al);
  split(b, &bh, &bl);
  r.hi = a * b;
  r.lo = product_error(ah, al, bh, bl, r.hi);
  return r;
}

static dd dd_add(dd a, dd b) {
  dd s = two_sum(a.hi, b.hi);
  return fast_two_sum(s.hi, s.lo + (a.lo + b.lo));
}

static dd dd_neg(dd a) {
  a.hi = -a.hi;
  a.lo = -a.lo;
  return a;
}

static dd dd_mul(dd a, dd b) {
  dd p = two_product(a.hi, b.hi);
  return fast_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

static dd dd_mul_d(dd a, double b) {
  dd p = two_product(a.hi, b);
  return fast_two_sum(p.hi, p.lo + a.lo * b);
}

static dd dd_div_d(dd a, double b) {
  double q = a.hi / b;
  dd p = two_product(q, b);
  return fast_two_sum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

static dd one_minus(dd a) { return dd_add(fast_two_sum(1.0, 0.0), dd_neg(a)); }

static ddc ddc_mul(ddc a, ddc b) {
  ddc r;
  r.re = dd_add(dd_mul(a.re, b.re), dd_neg(dd_mul(a.im, b.im)));
  r.im = dd_add(dd_mul(a.re, b.im), dd_mul(a.im, b.re));
  return r;
}

/* e^(-2 pi i k / n), 0 <= k < n: the angle 2 pi k / n = q pi / 2 + r with |r| <= pi / 4,
   r = (pi / 2) m / n for the integer m = 4k - q n. */
static ddc root_of_angle(long long k, long long n) {
  static const dd half_pi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
  long long q = (8 * k + n) / (2 * n), m = 4 * k - q * n;
  dd r = dd_div_d(dd_mul_d(half_pi, (double)m), (double)n), r2 = dd_mul(r, r);
  dd s = fast_two_sum(1.0, 0.0), c = s, sine, cosine;
  ddc w;
  int j;

  /* sin r = r (1 - r^2/(2 3) (1 - r^2/(4 5) (...))), cos r = 1 - r^2/(1 2) (1 - ...) */
  for (j = TAYLOR_TERMS; j >= 1; --j) {
    s = one_minus(dd_div_d(dd_mul(r2, s), (double)(2 * j * (2 * j + 1))));
    c = one_minus(dd_div_d(dd_mul(r2, c), (double)((2 * j - 1) * 2 * j)));
  }
  sine = dd_mul(r, s);
  cosine = c;
  switch (q & 3) {
    case 0: w.re = cosine, w.im = sine; break;
    case 1: w.re = dd_neg(sine), w.im = cosine; break;
    case 2: w.re = dd_neg(cosine), w.im = dd_neg(sine); break;
    default: w.re = sine, w.im = dd_neg(cosine); break;
  }
  w.im = dd_neg(w.im); /* FFTW_FORWARD's sign */
  return w;
}

static void store_part(double *head, double *rest, dd x) {
  double l;
  split(x.hi, head, &l);
  *rest = l + x.lo;
}

static void store(parts a, int j, ddc w) {
  store_part(&a.re_h[j], &a.re_m[j], w.re);
  store_part(&a.im_h[j], &a.im_m[j], w.im);
}

/* count entries: w^(j step) for j < count. The powers u^b (b < ANCHOR) of u = w^step come
   from one chain of products, the table's first entries; each later entry between two
   anchors is its anchor times one of them, products independent of each other rather
   than a chain as long as the table. */
static void fill(parts a, int count, long long step, long long n) {
  ddc powers[ANCHOR];
  int j, b, end;

  powers[1] = root_of_angle(step % n, n);
  for (b = 2; b < ANCHOR && b < count; ++b) powers[b] = ddc_mul(powers[b - 1], powers[1]);
  for (j = 0; j < count; j += ANCHOR) {
    const ddc anchor = root_of_angle(j * step % n, n);

    end = count - j < ANCHOR ? count - j : ANCHOR;
    store(a, j, anchor);
    for (b = 1; b < end; ++b) /* the first anchor is 1 */
      store(a, j + b, j ? ddc_mul(anchor, powers[b]) : powers[b]);
  }
}

/* The product of a root of the low table and one of the high table: the products of the
   heads are exact and their sum's error is kept; the rest is within 2^-77 of the sum of
   the other terms. A macro, so that the loops below are plain loops the compiler runs in
   vectors (each lane's operations the same, so the same bits). */
#define PRODUCT(arh, arm, aih, aim, brh, brm, bih, bim, w)                         \
  do {                                                                             \
    dd s_ = two_sum((arh) * (brh), -((aih) * (bih)));                              \
    c_re(w) = s_.hi + (s_.lo + (((arh) * (brm) + (arm) * (brh) + (arm) * (brm)) -  \
                                ((aih) * (bim) + (aim) * (bih) + (aim) * (bim)))); \
    s_ = two_sum((arh) * (bih), (aih) * (brh));                                    \
    c_im(w) = s_.hi + (s_.lo + (((arh) * (bim) + (arm) * (bih) + (arm) * (bim)) +  \
                                ((aih) * (brm) + (aim) * (brh) + (aim) * (brm)))); \
  } while (0)

/* On x87, each operation rounded to double precision while the tables are used: to 64 bits
   and then to 53, a result could differ from the once-rounded one these sums rest on. The
   work itself is in functions of their own, which the compiler cannot move across the
   control word's change. */
#if defined(__i386__) && !defined(__SSE2_MATH__)
typedef unsigned short precision;
static precision double_precision(void) {
  precision old, cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(old));
  cw = (precision)((old & ~0x300) | 0x200);
  __asm__ __volatile__("fldcw %0" : : "m"(cw) : "memory");
  return old;
}
static void restore_precision(precision old) {
  __asm__ __volatile__("fldcw %0" : : "m"(old) : "memory");
}
#define NOINLINE __attribute__((noinline))
#else
typedef int precision;
static precision double_precision(void) { return 0; }
static void restore_precision(precision old) { (void)old; }
#define NOINLINE
#endif

static int low_size(const wisefft_roots *t) { return 1 << t->shift; }
static int high_size(const wisefft_roots *t) { return ((t->n - 1) >> t->shift) + 1; }

static NOINLINE void make_tables(wisefft_roots *t) {
  fill(parts_of(t->low, low_size(t)), low_size(t), 1, t->n);
  fill(parts_of(t->high, high_size(t)), high_size(t), 1LL << t->shift, t->n);
}

static NOINLINE void roots_of(const wisefft_roots *t, int m, const int *restrict k, int count,
                              fftw_complex *restrict w) {
  const parts a = parts_of(t->low, low_size(t)), b = parts_of(t->high, high_size(t));
  const int shift = t->shift, mask = (1 << shift) - 1;
  int j;

  if (m == 0) { /* w^0: the first butterfly's twiddles, a Rader step's only ones */
    for (j = 0; j < count; ++j) c_re(w[j]) = 1, c_im(w[j]) = 0;
    return;
  }
  for (j = 0; j < count; ++j) {
    int x = m * k[j], l = x & mask, h = x >> shift;
    PRODUCT(a.re_h[l], a.re_m[l], a.im_h[l], a.im_m[l], b.re_h[h], b.re_m[h], b.im_h[h], b.im_m[h],
            w[j]);
  }
}

/* The rows' exponents a chunk at a time, so that the products run in one long loop rather
   than a short one for each butterfly. */
#define ROW_CHUNK 256

static NOINLINE void roots_of_rows(const wisefft_roots *t, int i, int m, const int *restrict order,
                                   int r, fftw_complex *restrict w) {
  const parts a = parts_of(t->low, low_size(t)), b = parts_of(t->high, high_size(t));
  const int shift = t->shift, mask = (1 << shift) - 1;
  int x[ROW_CHUNK], j = 0, count, c;

  if (r < 1) return;
  if (i == 0 && m > 0) { /* the first butterfly's row, as wisefft_roots_of gives it */
    roots_of(t, 0, order, r, w);
    w += r;
    i = 1;
  }
  while (i < m) {
    for (count = 0; count < ROW_CHUNK && i < m; ++count) {
      x[count] = i * order[j];
      if (++j == r) j = 0, ++i;
    }
    for (c = 0; c < count; ++c) {
      int l = x[c] & mask, h = x[c] >> shift;
      PRODUCT(a.re_h[l], a.re_m[l], a.im_h[l], a.im_m[l], b.re_h[h], b.re_m[h], b.im_h[h],
              b.im_m[h], w[c]);
    }
    w += count;
  }
}

static NOINLINE void roots_in_order(const wisefft_roots *t, fftw_complex *restrict w) {
  const parts a = parts_of(t->low, low_size(t)), b = parts_of(t->high, high_size(t));
  const int n = t->n;
  int h, l, x, count;

  for (h = 0, x = 0; x < n; ++h, x += count) {
    const double brh = b.re_h[h], brm = b.re_m[h], bih = b.im_h[h], bim = b.im_m[h];
    fftw_complex *row = w + x;

    count = n - x < low_size(t) ? n - x : low_size(t);
    for (l = 0; l < count; ++l)
      PRODUCT(a.re_h[l], a.re_m[l], a.im_h[l], a.im_m[l], brh, brm, bih, bim, row[l]);
  }
}

void wisefft_roots_make(wisefft_roots *t, int n) {
  precision old;
  int shift = 0;

  while (shift < 16 && (1LL << (2 * shift)) < n) ++shift;
  t->n = n;
  t->shift = shift;
  t->low = (double *)fftw_malloc(4 * (low_size(t) + high_size(t)) * sizeof(double));
  t->high = t->low + 4 * low_size(t);
  old = double_precision();
  make_tables(t);
  restore_precision(old);
}

void wisefft_roots_free(wisefft_roots *t) {
  fftw_free(t->low);
  t->low = t->high = 0;
}

void wisefft_roots_of(const wisefft_roots *t, int m, const int *k, int count, fftw_complex *w) {
  precision old = double_precision();
  roots_of(t, m, k, count, w);
  restore_precision(old);
}

void wisefft_roots_of_rows(const wisefft_roots *t, int from, int m, const int *order, int r,
                           fftw_complex *w) {
  precision old = double_precision();
  roots_of_rows(t, from, m, order, r, w);
  restore_precision(old);
}

void wisefft_roots_in_order(const wisefft_roots *t, fftw_complex *w) {
  precision old = double_precision();
  roots_in_order(t, w);
  restore_precision(old);
}

void *wisefft_table_malloc(size_t bytes) {
  void *p = fftw_malloc(bytes);
#if defined(__linux__)
  if (bytes >= 65536) {
    const uintptr_t page = 4096, start = ((uintptr_t)p + page - 1) & ~(page - 1),
                    end = ((uintptr_t)p + bytes) & ~(page - 1);
    madvise((void *)start, end - start, MADV_POPULATE_WRITE); /* a hint: its result is not needed */
  }
#endif
  return p;
}

void wisefft_powers_mod(int g, int p, int count, int *powers) {
  /* CHAINS chains, each a step of g^CHAINS: a product mod p from a quotient estimated in
     double, off by at most one, the remainder exact in integers and brought into [0, p)
     without a branch (which the remainders' signs would mispredict half the time) */
  enum { CHAINS = 8 };
  const double inverse = 1.0 / p;
  long long r[CHAINS], step;
  int j, c;

  r[0] = 1 % p;
  for (c = 1; c < CHAINS; ++c) r[c] = r[c - 1] * g % p;
  step = r[CHAINS - 1] * g % p;
  for (j = 0; j < count; j += CHAINS)
    for (c = 0; c < CHAINS; ++c) {
      long long x = r[c] * step;

      if (j + c < count) powers[j + c] = (int)r[c];
      x -= (long long)((double)x * inverse) * p; /* in (-p, 2p) */
      x += p & (x >> 63);
      x -= p;
      x += p & (x >> 63);
      r[c] = x;
    }
}
