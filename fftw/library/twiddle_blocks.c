/*
 * Twiddle blocks of WISEFFT_LANES butterflies (fftw/library/twiddle_blocks.h).
 * Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
 */
#include "twiddle_blocks.h"

#include <string.h>

#include "fftw-int.h"

void wisefft_twiddle_blocks(fftw_complex *W, int m, int r1) {
  const int lanes = WISEFFT_LANES, half = WISEFFT_LANES / 2;
  fftw_complex block[WISEFFT_LANES * 63];
  int b, i, j;

  if (r1 > 63) fftw_die("wisefft_twiddle_blocks: more twiddles than any codelet's\n");
  for (b = 0; b + lanes <= m; b += lanes) {
    fftw_real *out = &c_re(W[b * r1]);
    memcpy(block, W + b * r1, sizeof(fftw_complex) * lanes * r1);
    for (i = 0; i < lanes; ++i) {
      /* Butterfly i's lane: the order unpacklo and unpackhi of two adjacent
         loads give (fftw/library/codelet_avx2.h). */
      int lane = i % half * 2 + i / half;
      for (j = 0; j < r1; ++j) {
        out[2 * lanes * j + lane] = c_re(block[i * r1 + j]);
        out[2 * lanes * j + lanes + lane] = c_im(block[i * r1 + j]);
      }
    }
  }
}
