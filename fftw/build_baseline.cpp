// The baseline FFTW build's entry points, under FFTW's own names.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw_threads.h>

#include "build.h"

const fftw_build fftw_baseline = FFTW_BUILD_ENTRIES;
