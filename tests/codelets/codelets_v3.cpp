// The x86-64-v3 FFTW build's codelets, under its renamed names.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#ifdef WISEFFT_FFTW_V3
// Before fftw.h is first read, as fftw/boundary/copy_v3.cpp does.
#include <fftw_renamed_v3.h>

#include "codelets.h"
#include "codelets_table.h"

WISEFFT_VECTOR_BUILD(4)
const codelet_set v3_codelets = vector_build();
#else
#include "codelets.h"

const codelet_set v3_codelets;
#endif
