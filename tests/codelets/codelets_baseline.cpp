// The baseline FFTW build's codelets, under FFTW's own names.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include "codelets.h"
#include "codelets_table.h"

const codelet_set baseline_codelets = this_build();
