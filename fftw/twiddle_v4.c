/*
 * Twiddle blocks of four butterflies (fftw/twiddle_v4.h).
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "twiddle_v4.h"
#include "fftw-int.h"

#include <string.h>

void wisefft_twiddle_blocks(fftw_complex *W, int m, int r1)
{
     static const int lane[4] = {0, 2, 1, 3};
     fftw_complex block[4 * 63];
     int b, i, j;

     if (r1 > 63)
	  fftw_die("wisefft_twiddle_blocks: more twiddles than any codelet's\n");
     for (b = 0; b + 4 <= m; b += 4) {
	  fftw_real *out = &c_re(W[b * r1]);
	  /* The block is rewritten over its own source, so its 4 * r1 values are copied out first. */
	  memcpy(block, W + b * r1, sizeof(fftw_complex) * 4 * r1);
	  for (i = 0; i < 4; ++i)
	       for (j = 0; j < r1; ++j) {
		    /* For j = 1, butterfly 2 takes lane 1: its real part goes to out[9], its imaginary
		       part to out[13]. */
		    out[8 * j + lane[i]] = c_re(block[i * r1 + j]);
		    out[8 * j + 4 + lane[i]] = c_im(block[i * r1 + j]);
	       }
     }
}
