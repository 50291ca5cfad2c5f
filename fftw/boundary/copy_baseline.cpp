// The entry points of the baseline copy of FFTW, under FFTW's own names.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw_threads.h>

#include "copies.h"

const wisefft_fftw_copy wisefft_fftw_baseline = WISEFFT_FFTW_COPY_ENTRIES;
