/*
 * Vector helpers of the AVX-512 codelets that fftw/generator/codelet_gen.cpp makes from FFTW's own:
 * those of fftw/library/codelet_avx2.h for eight butterflies (or sub-transforms) a vector. The
 * lanes are in the order 0, 4, 1, 5, 2, 6, 3, 7: the order that unpacklo/unpackhi of two
 * adjacent 512-bit loads give. Unaligned loads and stores only, as there.
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#ifndef WISEFFT_CODELET_AVX512_H
#define WISEFFT_CODELET_AVX512_H

#include <immintrin.h>

#if WISEFFT_LANES != 8
#error "the AVX-512 codelets hold eight butterflies a vector: build with -DWISEFFT_LANES=8"
#endif

typedef __m512d wisefft_vec;

#define WISEFFT_VEC_INLINE static __inline__ __attribute__((always_inline))

/* p[0..7], adjacent. */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_re(const fftw_complex *p) {
  return _mm512_unpacklo_pd(_mm512_loadu_pd(&c_re(p[0])), _mm512_loadu_pd(&c_re(p[4])));
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_im(const fftw_complex *p) {
  return _mm512_unpackhi_pd(_mm512_loadu_pd(&c_re(p[0])), _mm512_loadu_pd(&c_re(p[4])));
}

WISEFFT_VEC_INLINE void wisefft_vec_store(fftw_complex *p, wisefft_vec re, wisefft_vec im) {
  _mm512_storeu_pd(&c_re(p[0]), _mm512_unpacklo_pd(re, im));
  _mm512_storeu_pd(&c_re(p[4]), _mm512_unpackhi_pd(re, im));
}

/* Eight values in lane order, as twiddle blocks hold them (fftw/library/twiddle_blocks.h). */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_load(const fftw_real *p) { return _mm512_loadu_pd(p); }

/* One complex value in every lane, and lane 0 stored: a single transform through the same
   arithmetic as eight. */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_one_re(const fftw_complex *p) {
  return _mm512_set1_pd(c_re(*p));
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_one_im(const fftw_complex *p) {
  return _mm512_set1_pd(c_im(*p));
}

WISEFFT_VEC_INLINE void wisefft_vec_store_one(fftw_complex *p, wisefft_vec re, wisefft_vec im) {
  _mm_storel_pd(&c_re(*p), _mm512_castpd512_pd128(re));
  _mm_storel_pd(&c_im(*p), _mm512_castpd512_pd128(im));
}

/* p[0], p[d], p[2d], p[3d] in one 512-bit vector, as an adjacent load would hold them. */
WISEFFT_VEC_INLINE __m512d wisefft_vec_quad(const fftw_complex *p, int d) {
  __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&c_re(p[0]))),
                                    _mm_loadu_pd(&c_re(p[d])), 1);
  __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&c_re(p[2 * d]))),
                                    _mm_loadu_pd(&c_re(p[3 * d])), 1);
  return _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
}

/* p[0], p[d], ..., p[7d]. */
WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_gather_re(const fftw_complex *p, int d) {
  return _mm512_unpacklo_pd(wisefft_vec_quad(p, d), wisefft_vec_quad(p + 4 * d, d));
}

WISEFFT_VEC_INLINE wisefft_vec wisefft_vec_gather_im(const fftw_complex *p, int d) {
  return _mm512_unpackhi_pd(wisefft_vec_quad(p, d), wisefft_vec_quad(p + 4 * d, d));
}

WISEFFT_VEC_INLINE void wisefft_vec_scatter(fftw_complex *p, int d, wisefft_vec re,
                                            wisefft_vec im) {
  __m512d lo = _mm512_unpacklo_pd(re, im), hi = _mm512_unpackhi_pd(re, im);
  _mm_storeu_pd(&c_re(p[0]), _mm512_castpd512_pd128(lo));
  _mm_storeu_pd(&c_re(p[d]), _mm512_extractf64x2_pd(lo, 1));
  _mm_storeu_pd(&c_re(p[2 * d]), _mm512_extractf64x2_pd(lo, 2));
  _mm_storeu_pd(&c_re(p[3 * d]), _mm512_extractf64x2_pd(lo, 3));
  _mm_storeu_pd(&c_re(p[4 * d]), _mm512_castpd512_pd128(hi));
  _mm_storeu_pd(&c_re(p[5 * d]), _mm512_extractf64x2_pd(hi, 1));
  _mm_storeu_pd(&c_re(p[6 * d]), _mm512_extractf64x2_pd(hi, 2));
  _mm_storeu_pd(&c_re(p[7 * d]), _mm512_extractf64x2_pd(hi, 3));
}

#endif
