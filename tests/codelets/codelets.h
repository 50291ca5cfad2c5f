// One FFTW build's codelets as the tests reach them: the descriptors the planner picks
// from, by radix and direction, and the build's entry points for whole transforms.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_CODELETS_H
#define WISEFFT_TESTS_CODELETS_H

#include <fftw.h>

#include <map>
#include <utility>

// The radices FFTW 2.1.5 has codelets for.
#define WISEFFT_TWIDDLE_RADICES(X) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(16) X(32) X(64)
#define WISEFFT_NOTW_SIZES(X) \
  X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(32) X(64)

// A leaf run on four sub-transforms at once, the s-th at in + s * idist, out + s * odist.
using notw_v4_codelet = void(const fftw_complex *in, fftw_complex *out, int istride, int ostride,
                             int idist, int odist);

struct codelet_set {
  // (radix, direction) -> descriptor
  std::map<std::pair<int, int>, const fftw_codelet_desc *> twiddle, notw;
  // The v3 build's four-transform leaves; none in the baseline build.
  std::map<std::pair<int, int>, notw_v4_codelet *> notw_v4;
};

extern const codelet_set baseline_codelets;
// Empty where the module has no v3 build.
extern const codelet_set v3_codelets;

#endif
