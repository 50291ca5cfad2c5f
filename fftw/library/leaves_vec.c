/*
 * Which vector codelet runs a leaf: looked up by the leaf codelet itself, so a
 * plan (from the planner or from wisdom) stays FFTW's own.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "leaves_vec.h"

#define WISEFFT_LEAF_SIZES(X) \
  X(1)                        \
  X(2)                        \
  X(3)                        \
  X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(20) X(25) X(32) X(64)

#define WISEFFT_DECLARE(n)                                            \
  extern fftw_notw_codelet fftw_no_twiddle_##n, fftwi_no_twiddle_##n; \
  extern wisefft_notw_vec fftw_no_twiddle_##n##_vec, fftwi_no_twiddle_##n##_vec;
WISEFFT_LEAF_SIZES(WISEFFT_DECLARE)

struct leaf {
  int size;
  fftw_notw_codelet *codelet;
  wisefft_notw_vec *vec;
};

#define WISEFFT_ENTRY(n)                               \
  {n, fftw_no_twiddle_##n, fftw_no_twiddle_##n##_vec}, \
      {n, fftwi_no_twiddle_##n, fftwi_no_twiddle_##n##_vec},
/* Forward and backward of each size, in the order of the sizes above. */
static const struct leaf leaves[] = {WISEFFT_LEAF_SIZES(WISEFFT_ENTRY)};

/* At most two entries to compare: the planner's executor runs this at every loop. */
wisefft_notw_vec *wisefft_leaf_vec(int size, fftw_notw_codelet *codelet) {
  int k = size <= 16   ? size - 1
          : size == 20 ? 16
          : size == 25 ? 17
          : size == 32 ? 18
          : size == 64 ? 19
                       : -1;
  if (k < 0 || leaves[2 * k].size != size) return 0;
  if (leaves[2 * k].codelet == codelet) return leaves[2 * k].vec;
  if (leaves[2 * k + 1].codelet == codelet) return leaves[2 * k + 1].vec;
  return 0;
}

/* ---- One transform a call: 8 and 16 points ---- */

#include <immintrin.h>

#define WISEFFT_ONE_INLINE static __inline__ __attribute__((always_inline))

/* cos(pi / 8), sin(pi / 8), cos(pi / 4) */
#define WISEFFT_C1 0.923879532511286756128183189396788933
#define WISEFFT_S1 0.382683432365089771728459984030398866
#define WISEFFT_C2 0.707106781186547524400844362104849039

/* The 8-point leaf in both copies, and the v3 copy's 16-point one: two complex numbers a
 * 256-bit vector. */

/* A 4-point DFT of each lane pair of y[0..3], in place; `rot` negates the half of
 * (d.im, d.re) that makes it sign * i * d. */
WISEFFT_ONE_INLINE void dft4_pairs(__m256d y[4], __m256d rot) {
  __m256d a = _mm256_add_pd(y[0], y[2]), b = _mm256_sub_pd(y[0], y[2]);
  __m256d c = _mm256_add_pd(y[1], y[3]), d = _mm256_sub_pd(y[1], y[3]);
  __m256d t = _mm256_xor_pd(_mm256_permute_pd(d, 5), rot);
  y[0] = _mm256_add_pd(a, c);
  y[2] = _mm256_sub_pd(a, c);
  y[1] = _mm256_add_pd(b, t);
  y[3] = _mm256_sub_pd(b, t);
}

/* The two complex numbers of v times the two whose real parts wr and imaginary parts wi
 * hold, each twice. */
WISEFFT_ONE_INLINE __m256d times(__m256d v, __m256d wr, __m256d wi) {
  return _mm256_fmaddsub_pd(v, wr, _mm256_mul_pd(_mm256_permute_pd(v, 5), wi));
}

/* 8 points, x[2 a + b] -> X[k + 4 l]: 4-point DFTs over a (b = 0, 1 a vector), the
 * twiddles w^(b k), and 2-point DFTs over b. */
WISEFFT_ONE_INLINE void one_8(const fftw_complex *in, fftw_complex *out, double sign) {
  const fftw_real *x = &c_re(in[0]);
  fftw_real *y = &c_re(out[0]);
  const double c2 = WISEFFT_C2, sc2 = sign * WISEFFT_C2;
  const __m256d rot =
      sign < 0 ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0) : _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
  __m256d v[4], lo, hi;
  int k;
  for (k = 0; k < 4; ++k) v[k] = _mm256_loadu_pd(x + 4 * k);
  dft4_pairs(v, rot); /* v[k], lanes b */
  /* Lane b = 1 times w^k = cos(k pi / 4) + sign i sin(k pi / 4). */
  v[1] = times(v[1], _mm256_set_pd(c2, c2, 1, 1), _mm256_set_pd(sc2, sc2, 0, 0));
  v[2] = times(v[2], _mm256_set_pd(0, 0, 1, 1), _mm256_set_pd(sign, sign, 0, 0));
  v[3] = times(v[3], _mm256_set_pd(-c2, -c2, 1, 1), _mm256_set_pd(sc2, sc2, 0, 0));
  for (k = 0; k < 4; k += 2) {
    lo = _mm256_permute2f128_pd(v[k], v[k + 1], 0x20); /* b = 0 of k, k + 1 */
    hi = _mm256_permute2f128_pd(v[k], v[k + 1], 0x31); /* b = 1 */
    _mm256_storeu_pd(y + 2 * k, _mm256_add_pd(lo, hi));
    _mm256_storeu_pd(y + 2 * k + 8, _mm256_sub_pd(lo, hi));
  }
}

#if defined(__AVX512F__)
/* Four complex numbers a vector: 4-point DFTs over a (lanes b), the twiddles w^(b k), a
 * transpose (lanes k), and 4-point DFTs over b, whose outputs are in order. */

/* A 4-point DFT of each lane of y[0..3], in place; `rot` negates the half of (d.im, d.re)
 * that makes it sign * i * d. */
WISEFFT_ONE_INLINE void dft4_lanes(__m512d y[4], __m512d rot) {
  __m512d a = _mm512_add_pd(y[0], y[2]), b = _mm512_sub_pd(y[0], y[2]);
  __m512d c = _mm512_add_pd(y[1], y[3]), d = _mm512_sub_pd(y[1], y[3]);
  __m512d t = _mm512_castsi512_pd(
      _mm512_xor_si512(_mm512_castpd_si512(_mm512_permute_pd(d, 0x55)), _mm512_castpd_si512(rot)));
  y[0] = _mm512_add_pd(a, c);
  y[2] = _mm512_sub_pd(a, c);
  y[1] = _mm512_add_pd(b, t);
  y[3] = _mm512_sub_pd(b, t);
}

/* The four complex numbers of v times the four whose real parts wr and imaginary parts wi
 * hold, each twice. */
WISEFFT_ONE_INLINE __m512d times_lanes(__m512d v, __m512d wr, __m512d wi) {
  return _mm512_fmaddsub_pd(v, wr, _mm512_mul_pd(_mm512_permute_pd(v, 0x55), wi));
}

/* f[m] for the four lanes, each twice. */
#define WISEFFT_W4(f, m0, m1, m2, m3) \
  _mm512_set_pd(f[m3], f[m3], f[m2], f[m2], f[m1], f[m1], f[m0], f[m0])

/* sign -1 forward, +1 backward. */
WISEFFT_ONE_INLINE void one_16(const fftw_complex *in, fftw_complex *out, double sign) {
  const fftw_real *x = &c_re(in[0]);
  fftw_real *y = &c_re(out[0]);
  const double c1 = WISEFFT_C1, s1 = WISEFFT_S1, c2 = WISEFFT_C2;
  /* w^m = co[m] + i si[m] = cos(m pi / 8) + sign i sin(m pi / 8), m = 0 to 9 */
  const double co[10] = {1, c1, c2, s1, 0, -s1, -c2, -c1, -1, -c1};
  const double si[10] = {0,         sign * s1, sign * c2, sign * c1, sign,
                         sign * c1, sign * c2, sign * s1, 0,         -sign * s1};
  const __m512d rot = sign < 0 ? _mm512_set_pd(-0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0)
                               : _mm512_set_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0);
  __m512d v[4], t[4], t0, t1, t2, t3;
  int a;
  for (a = 0; a < 4; ++a) v[a] = _mm512_loadu_pd(x + 8 * a); /* lanes b */
  dft4_lanes(v, rot);                                        /* v[k] */
  v[1] = times_lanes(v[1], WISEFFT_W4(co, 0, 1, 2, 3), WISEFFT_W4(si, 0, 1, 2, 3));
  v[2] = times_lanes(v[2], WISEFFT_W4(co, 0, 2, 4, 6), WISEFFT_W4(si, 0, 2, 4, 6));
  v[3] = times_lanes(v[3], WISEFFT_W4(co, 0, 3, 6, 9), WISEFFT_W4(si, 0, 3, 6, 9));
  t0 = _mm512_shuffle_f64x2(v[0], v[1], 0x44);
  t1 = _mm512_shuffle_f64x2(v[0], v[1], 0xEE);
  t2 = _mm512_shuffle_f64x2(v[2], v[3], 0x44);
  t3 = _mm512_shuffle_f64x2(v[2], v[3], 0xEE);
  t[0] = _mm512_shuffle_f64x2(t0, t2, 0x88); /* t[b], lanes k */
  t[1] = _mm512_shuffle_f64x2(t0, t2, 0xDD);
  t[2] = _mm512_shuffle_f64x2(t1, t3, 0x88);
  t[3] = _mm512_shuffle_f64x2(t1, t3, 0xDD);
  dft4_lanes(t, rot); /* t[l], lanes k */
  for (a = 0; a < 4; ++a) _mm512_storeu_pd(y + 8 * a, t[a]);
}
#else
/* Two complex numbers a vector: 4-point DFTs over a (b and b + 1 a vector), the twiddles
 * w^(b k), then 4-point DFTs over b (k and k + 1 a vector), whose outputs are in order.
 * The same arithmetic as the four-a-vector version: the same bits. */

/* sign -1 forward, +1 backward. */
WISEFFT_ONE_INLINE void one_16(const fftw_complex *in, fftw_complex *out, double sign) {
  const fftw_real *x = &c_re(in[0]);
  fftw_real *y = &c_re(out[0]);
  const double c1 = WISEFFT_C1, s1 = WISEFFT_S1, c2 = WISEFFT_C2;
  const double ss1 = sign * s1, sc1 = sign * c1, sc2 = sign * c2;
  const __m256d rot =
      sign < 0 ? _mm256_set_pd(-0.0, 0.0, -0.0, 0.0) : _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
  __m256d lo[4], hi[4], r[4], s[4];
  int a, l;
  for (a = 0; a < 4; ++a) {
    lo[a] = _mm256_loadu_pd(x + 8 * a);     /* b = 0, 1 */
    hi[a] = _mm256_loadu_pd(x + 8 * a + 4); /* b = 2, 3 */
  }
  dft4_pairs(lo, rot);
  dft4_pairs(hi, rot);
  /* Row b of k = 0, 1 in r[b], of k = 2, 3 in s[b]. */
  r[0] = _mm256_permute2f128_pd(lo[0], lo[1], 0x20);
  r[1] = _mm256_permute2f128_pd(lo[0], lo[1], 0x31);
  r[2] = _mm256_permute2f128_pd(hi[0], hi[1], 0x20);
  r[3] = _mm256_permute2f128_pd(hi[0], hi[1], 0x31);
  s[0] = _mm256_permute2f128_pd(lo[2], lo[3], 0x20);
  s[1] = _mm256_permute2f128_pd(lo[2], lo[3], 0x31);
  s[2] = _mm256_permute2f128_pd(hi[2], hi[3], 0x20);
  s[3] = _mm256_permute2f128_pd(hi[2], hi[3], 0x31);
  /* w^m = cos(m pi / 8) + sign i sin(m pi / 8), m = b k; lanes k (low) and k + 1. */
  r[1] = times(r[1], _mm256_set_pd(c1, c1, 1, 1), _mm256_set_pd(ss1, ss1, 0, 0));
  r[2] = times(r[2], _mm256_set_pd(c2, c2, 1, 1), _mm256_set_pd(sc2, sc2, 0, 0));
  r[3] = times(r[3], _mm256_set_pd(s1, s1, 1, 1), _mm256_set_pd(sc1, sc1, 0, 0));
  s[1] = times(s[1], _mm256_set_pd(s1, s1, c2, c2), _mm256_set_pd(sc1, sc1, sc2, sc2));
  s[2] = times(s[2], _mm256_set_pd(-c2, -c2, 0, 0), _mm256_set_pd(sc2, sc2, sign, sign));
  s[3] = times(s[3], _mm256_set_pd(-c1, -c1, -c2, -c2), _mm256_set_pd(-ss1, -ss1, sc2, sc2));
  dft4_pairs(r, rot);
  dft4_pairs(s, rot);
  for (l = 0; l < 4; ++l) {
    _mm256_storeu_pd(y + 8 * l, r[l]);
    _mm256_storeu_pd(y + 8 * l + 4, s[l]);
  }
}
#endif

void fftw_no_twiddle_8_one(const fftw_complex *in, fftw_complex *out) { one_8(in, out, -1.0); }

void fftwi_no_twiddle_8_one(const fftw_complex *in, fftw_complex *out) { one_8(in, out, 1.0); }

void fftw_no_twiddle_16_one(const fftw_complex *in, fftw_complex *out) { one_16(in, out, -1.0); }

void fftwi_no_twiddle_16_one(const fftw_complex *in, fftw_complex *out) { one_16(in, out, 1.0); }
