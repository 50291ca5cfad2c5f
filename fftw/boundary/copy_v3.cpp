// The entry points of the x86-64-v3 copy of FFTW: FFTW's names, renamed as fftw/library/build-fftw2
// renamed that build's symbols. Null where the module carries no such copy.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifdef WISEFFT_FFTW_V3
// Before fftw.h is first read, so that it declares the renamed functions.
#include <fftw_renamed_v3.h>
#include <fftw_threads.h>

#include "copies.h"

static const wisefft_fftw_copy v3_copy = WISEFFT_FFTW_COPY_ENTRIES;
const wisefft_fftw_copy *const wisefft_fftw_v3 = &v3_copy;
#else
#include "copies.h"

const wisefft_fftw_copy *const wisefft_fftw_v3 = nullptr;
#endif
