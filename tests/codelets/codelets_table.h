// The body of a codelet_set under the FFTW names in scope where it is included
// (codelets_v3.cpp and codelets_v4.cpp include their build's renamed names first).
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#define WISEFFT_DECLARE_TWIDDLE(r) \
  extern "C" fftw_codelet_desc fftw_twiddle_##r##_desc, fftwi_twiddle_##r##_desc;
// The list calls the macro once per radix, so r = 4 declares fftw_twiddle_4_desc and
// fftwi_twiddle_4_desc. Pasted names are scanned again for macros, so a renaming defined earlier
// still applies to them.
WISEFFT_TWIDDLE_RADICES(WISEFFT_DECLARE_TWIDDLE)

#define WISEFFT_TWIDDLE_ENTRY(r) \
  {{r, FFTW_FORWARD}, &fftw_twiddle_##r##_desc}, {{r, FFTW_BACKWARD}, &fftwi_twiddle_##r##_desc},

#define WISEFFT_DECLARE_NOTW(n) \
  extern "C" fftw_codelet_desc fftw_no_twiddle_##n##_desc, fftwi_no_twiddle_##n##_desc;
WISEFFT_NOTW_SIZES(WISEFFT_DECLARE_NOTW)

#define WISEFFT_NOTW_ENTRY(n)                       \
  {{n, FFTW_FORWARD}, &fftw_no_twiddle_##n##_desc}, \
      {{n, FFTW_BACKWARD}, &fftwi_no_twiddle_##n##_desc},

extern "C" fftw_generic_codelet fftw_twiddle_generic, fftwi_twiddle_generic;
extern "C" fftw_twiddle *fftw_create_twiddle(int n, const fftw_codelet_desc *d);
extern "C" void fftw_destroy_twiddle(fftw_twiddle *tw);

// Being static, each including source file gets its own copy, bound to the names in scope there.
// Fields not set here keep their defaults: lanes 1, twiddle_blocks null, and notw_vec and notw_one
// empty.
static codelet_set this_build() {
  codelet_set set;
  set.generic = {{FFTW_FORWARD, fftw_twiddle_generic}, {FFTW_BACKWARD, fftwi_twiddle_generic}};
  // Each radix gives two entries, forward and backward, so the 19 radices fill 38 keys. The comma
  // ending the last entry is legal in a braced list.
  set.twiddle = {WISEFFT_TWIDDLE_RADICES(WISEFFT_TWIDDLE_ENTRY)};
  set.notw = {WISEFFT_NOTW_SIZES(WISEFFT_NOTW_ENTRY)};
  set.create_twiddle = fftw_create_twiddle;
  set.destroy_twiddle = fftw_destroy_twiddle;
  return set;
}

// A vector build's set: its leaves on `lanes` transforms and its twiddle layout.
#define WISEFFT_DECLARE_VEC(n) \
  extern "C" notw_vec_codelet fftw_no_twiddle_##n##_vec, fftwi_no_twiddle_##n##_vec;
// Keys match those of notw, so one (size, direction) pair finds both the descriptor and the vector
// leaf.
#define WISEFFT_VEC_ENTRY(n) \
  {{n, FFTW_FORWARD}, fftw_no_twiddle_##n##_vec}, {{n, FFTW_BACKWARD}, fftwi_no_twiddle_##n##_vec},
#define WISEFFT_DECLARE_ONE(n) \
  extern "C" notw_one_codelet fftw_no_twiddle_##n##_one, fftwi_no_twiddle_##n##_one;
#define WISEFFT_ONE_ENTRY(n) \
  {{n, FFTW_FORWARD}, fftw_no_twiddle_##n##_one}, {{n, FFTW_BACKWARD}, fftwi_no_twiddle_##n##_one},
// Use at file scope, after this_build is defined. The parameter's trailing underscore keeps it
// apart from the field: were it named lanes, set.lanes would expand to set.4 for an argument of 4.
#define WISEFFT_VECTOR_BUILD(lanes_)                                      \
  WISEFFT_NOTW_SIZES(WISEFFT_DECLARE_VEC)                                 \
  WISEFFT_ONE_SIZES(WISEFFT_DECLARE_ONE)                                  \
  extern "C" void wisefft_twiddle_blocks(fftw_complex *w, int m, int r1); \
  static codelet_set vector_build() {                                     \
    codelet_set set = this_build();                                       \
    set.notw_vec = {WISEFFT_NOTW_SIZES(WISEFFT_VEC_ENTRY)};               \
    set.notw_one = {WISEFFT_ONE_SIZES(WISEFFT_ONE_ENTRY)};                \
    set.lanes = lanes_;                                                   \
    set.twiddle_blocks = wisefft_twiddle_blocks;                          \
    return set;                                                           \
  }
