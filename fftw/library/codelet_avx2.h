/*
 * Vector helpers of the AVX2 codelets that fftw/generator/codelet_gen.cpp makes from FFTW's own.
 * A vector holds one value of four butterflies (or four sub-transforms), real and
 * imaginary parts in separate vectors, lanes in the order 0, 2, 1, 3: the order that
 * unpacklo/unpackhi of two adjacent 256-bit loads give, kept the same everywhere, so
 * the arithmetic between loads and stores never shuffles. Unaligned loads and stores
 * only: neither FFTW's arrays nor the stack of a 64-bit Windows thread are 32-byte
 * aligned.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_CODELET_AVX2_H
#define WISEFFT_CODELET_AVX2_H

#include <immintrin.h>

#if WISEFFT_LANES != 4
#error "the AVX2 codelets hold four butterflies a vector: build with -DWISEFFT_LANES=4"
#endif

typedef __m256d wisefft_vec;

#define WISEFFT_VEC_INLINE static __inline__ __attribute__((always_inline))

/* p[0..3], adjacent. */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_re(const fftw_complex *p) {
  return _mm256_unpacklo_pd(_mm256_loadu_pd(&c_re(p[0])), _mm256_loadu_pd(&c_re(p[2])));
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_im(const fftw_complex *p) {
  return _mm256_unpackhi_pd(_mm256_loadu_pd(&c_re(p[0])), _mm256_loadu_pd(&c_re(p[2])));
}

WISEFFT_VEC_INLINE void wisefft_vec_store(fftw_complex *p, wisefft_vec re, wisefft_vec im) {
  _mm256_storeu_pd(&c_re(p[0]), _mm256_unpacklo_pd(re, im));
  _mm256_storeu_pd(&c_re(p[2]), _mm256_unpackhi_pd(re, im));
}

/* Four values in lane order, as twiddle blocks hold them (fftw/library/twiddle_blocks.h). */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_load(const fftw_real *p) { return _mm256_loadu_pd(p); }

/* One complex value in every lane, and lane 0 stored: a single transform through the same
   arithmetic as four. */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_one_re(const fftw_complex *p) {
  return _mm256_broadcast_sd(&c_re(*p));
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_one_im(const fftw_complex *p) {
  return _mm256_broadcast_sd(&c_im(*p));
}

WISEFFT_VEC_INLINE void wisefft_vec_store_one(fftw_complex *p, wisefft_vec re, wisefft_vec im) {
  _mm_storel_pd(&c_re(*p), _mm256_castpd256_pd128(re));
  _mm_storel_pd(&c_im(*p), _mm256_castpd256_pd128(im));
}

/* p[0], p[d], p[2d], p[3d]: lanes 0 and 1 from the first 128-bit halves, 2 and 3 from
   the second, so that unpacklo/unpackhi give the lane order above. */
WISEFFT_VEC_INLINE __m256d wisefft_vec_pair(const fftw_complex *a, const fftw_complex *b) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&c_re(*a))),
                              _mm_loadu_pd(&c_re(*b)), 1);
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_gather_re(const fftw_complex *p, int d) {
  return _mm256_unpacklo_pd(wisefft_vec_pair(p, p + d), wisefft_vec_pair(p + 2 * d, p + 3 * d));
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_gather_im(const fftw_complex *p, int d) {
  return _mm256_unpackhi_pd(wisefft_vec_pair(p, p + d), wisefft_vec_pair(p + 2 * d, p + 3 * d));
}

WISEFFT_VEC_INLINE void wisefft_vec_scatter(fftw_complex *p, int d, wisefft_vec re,
                                            wisefft_vec im) {
  __m256d lo = _mm256_unpacklo_pd(re, im), hi = _mm256_unpackhi_pd(re, im);
  _mm_storeu_pd(&c_re(p[0]), _mm256_castpd256_pd128(lo));
  _mm_storeu_pd(&c_re(p[d]), _mm256_extractf128_pd(lo, 1));
  _mm_storeu_pd(&c_re(p[2 * d]), _mm256_castpd256_pd128(hi));
  _mm_storeu_pd(&c_re(p[3 * d]), _mm256_extractf128_pd(hi, 1));
}

#endif
