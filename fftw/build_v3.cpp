// The x86-64-v3 FFTW build's entry points: FFTW's names, renamed as fftw/build-fftw2
// renamed that build's symbols. Only the baseline's table where the module has no such build.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifdef WISEFFT_FFTW_V3
// Before fftw.h is first read, so that it declares the renamed functions.
#include <fftw_renamed_v3.h>
#include <fftw_threads.h>

#include "build.h"

static const fftw_build v3_build = FFTW_BUILD_ENTRIES;
const fftw_build *const fftw_v3 = &v3_build;
#else
#include "build.h"

const fftw_build *const fftw_v3 = nullptr;
#endif
