// One FFTW copy's whole transform, out of place with stride 1 as FFTW_ONE runs it, and the
// signal the whole-transform tests give it.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_CODELETS_WHOLE_TRANSFORM_H
#define WISEFFT_TESTS_CODELETS_WHOLE_TRANSFORM_H

#include <fftw.h>

#include <cmath>
#include <vector>

#include "copies.h"

// The transform of `in` by a plan of that copy made with `flags`; empty where none is made.
inline std::vector<fftw_complex> whole_transform(const wisefft_fftw_copy &b, int dir, int flags,
                                                 std::vector<fftw_complex> in) {
  const int n = int(in.size());
  std::vector<fftw_complex> out(in.size());
  fftw_plan p = b.create_plan_specific(n, fftw_direction(dir), flags, in.data(), 1, out.data(), 1);
  if (!p) return {};
  b.one(p, in.data(), out.data());
  b.destroy_plan(p);
  return out;
}

// A signal with no structure a transform could exploit.
inline std::vector<fftw_complex> whole_transform_input(int n) {
  std::vector<fftw_complex> in(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    in[k].re = std::sin(0.37 * k) + 0.25 * std::cos(1.91 * double(k) * k);
    in[k].im = std::cos(0.53 * k) - 0.5 * std::sin(0.11 * double(k) * k);
  }
  return in;
}

#endif
