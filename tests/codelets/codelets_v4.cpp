// The x86-64-v4 FFTW build's codelets, under its renamed names.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifdef WISEFFT_FFTW_V4
// Before fftw.h is first read, as fftw/boundary/copy_v4.cpp does.
#include <fftw_renamed_v4.h>

#include "codelets.h"
#include "codelets_table.h"

WISEFFT_VECTOR_BUILD(8)
const codelet_set v4_codelets = vector_build();
#else
#include "codelets.h"

const codelet_set v4_codelets;
#endif
