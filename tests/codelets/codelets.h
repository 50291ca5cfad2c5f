// One FFTW build's codelets as the tests reach them: the descriptors the planner picks
// from, by radix and direction, and the build's entry points for whole transforms.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_CODELETS_H
#define WISEFFT_TESTS_CODELETS_H

#include <fftw.h>

#include <map>
#include <utility>

// The radices FFTW 2.1.5 has codelets for, and those its generator makes for the module
// (fftw/library/build-fftw2).
#define WISEFFT_FFTW_TWIDDLE_RADICES(X) \
  X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(16) X(32) X(64)
#define WISEFFT_MADE_TWIDDLE_RADICES(X) X(11) X(12) X(13) X(14) X(15) X(20) X(25)
#define WISEFFT_TWIDDLE_RADICES(X) WISEFFT_FFTW_TWIDDLE_RADICES(X) WISEFFT_MADE_TWIDDLE_RADICES(X)
#define WISEFFT_FFTW_NOTW_SIZES(X) \
  X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(32) X(64)
#define WISEFFT_MADE_NOTW_SIZES(X) X(20) X(25)
#define WISEFFT_NOTW_SIZES(X) WISEFFT_FFTW_NOTW_SIZES(X) WISEFFT_MADE_NOTW_SIZES(X)
// The leaves the vector builds also have for one transform, which a plan of one leaf runs.
#define WISEFFT_ONE_SIZES(X) X(8) X(16)

// A leaf run on `lanes` sub-transforms at once, the s-th at in + s * idist, out + s * odist.
using notw_vec_codelet = void(const fftw_complex *in, fftw_complex *out, int istride, int ostride,
                              int idist, int odist);
// A leaf run on one transform, input and output contiguous.
using notw_one_codelet = void(const fftw_complex *in, fftw_complex *out);

struct codelet_set {
  // (radix, direction) -> descriptor
  std::map<std::pair<int, int>, const fftw_codelet_desc *> twiddle, notw;
  // The vector builds' leaves on `lanes` transforms; none in the baseline build.
  std::map<std::pair<int, int>, notw_vec_codelet *> notw_vec;
  // Their leaves for one transform on contiguous arrays; none in the baseline build.
  std::map<std::pair<int, int>, notw_one_codelet *> notw_one;
  // Butterflies or transforms a vector holds (1 in the baseline build).
  int lanes = 1;
  // The generic step of any radix, by direction (FFTW's own in the baseline build).
  std::map<int, fftw_generic_codelet *> generic;
  // Lays FFTW's twiddles out as the build's twiddle codelets read them
  // (fftw/library/twiddle_blocks.h); null where they read FFTW's order.
  void (*twiddle_blocks)(fftw_complex *w, int m, int r1) = nullptr;
  // FFTW's tables of twiddle factors: d null for the n roots of unity in order.
  fftw_twiddle *(*create_twiddle)(int n, const fftw_codelet_desc *d) = nullptr;
  void (*destroy_twiddle)(fftw_twiddle *tw) = nullptr;
};

extern const codelet_set baseline_codelets;
// Empty where the module has no such build.
extern const codelet_set v3_codelets, v4_codelets;

#endif
