// The x86-64-v3 FFTW build's codelets, under its renamed names.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifdef WISEFFT_FFTW_V3
// Before fftw.h is first read, as fftw/build_v3.cpp does.
#include <fftw_renamed.h>

#include "codelets.h"
#include "codelets_table.h"

#define WISEFFT_DECLARE_V4(n) \
  extern "C" notw_v4_codelet fftw_no_twiddle_##n##_v4, fftwi_no_twiddle_##n##_v4;
WISEFFT_NOTW_SIZES(WISEFFT_DECLARE_V4)

#define WISEFFT_V4_ENTRY(n) \
  {{n, FFTW_FORWARD}, fftw_no_twiddle_##n##_v4}, {{n, FFTW_BACKWARD}, fftwi_no_twiddle_##n##_v4},

static codelet_set with_leaves() {
  codelet_set set = this_build();
  set.notw_v4 = {WISEFFT_NOTW_SIZES(WISEFFT_V4_ENTRY)};
  return set;
}

const codelet_set v3_codelets = with_leaves();
#else
#include "codelets.h"

const codelet_set v3_codelets;
#endif
