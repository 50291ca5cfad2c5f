// The module's wisdom file read by Debian's own FFTW 2.1.5 (libfftw.so.2, to which this
// program links; the module keeps its library to itself). That library takes every entry,
// including those of generic and Rader steps that name their factor and those of the
// module's padded Rader steps (a node type it does not have), and plans the lengths it can
// from the file; those steps' lengths it measures again, as it always did, and so the
// lengths whose plans have a step of a radix it has no codelet for (the module's build
// adds twiddle steps of radices 11 to 15, 20 and 25 and leaves of 20 and 25).
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include "support.h"

namespace {

// The module's padded Rader step (node type 8), which the library does not have. Whether
// the library's own Rader step or the padded one wins depends on the build and the load
// (under valgrind, even at 4099), so the file starts with one: 17 over FFTW's 32-point
// leaf (its descriptor's signature 705), which the module applies from the file.
bool has_padded_rader_step(const std::string &wisdom) { return has_step(wisdom, 8); }

// A twiddle step by one of the codelets FFTW 2.1.5 lacks: radix 11 to 15, 20 or 25, either
// direction, by the signature FFTW's generator gives a codelet.
bool has_step_fftw2_lacks(const std::string &wisdom) {
  for (const std::string &e : wisdom_entries(wisdom)) {
    std::vector<int> v = entry_numbers(e);
    if (v.size() != 9 || v[6] != 1) continue;
    for (int r : {11, 12, 13, 14, 15, 20, 25})
      if (v[7] == 11 * (2 * r) || v[7] == 11 * (2 * r + 1)) return true;
  }
  return false;
}

// Whether the library measures n (forward, stride 1) planning from the file: where an entry
// of its plan, from n's down to the leaf's, names a step it lacks: a twiddle step of radix
// 11 to 15, 20 or 25, a leaf of 20 or 25 points (the signature FFTW's generator gives a
// codelet of radix r is 22 r plus a little), or a generic or Rader step.
bool library_measures(const std::string &wisdom, int n) {
  const std::vector<std::string> entries = wisdom_entries(wisdom);
  for (;;) {
    const std::vector<int> *step = nullptr;
    std::vector<int> v;
    for (const std::string &e : entries) {
      v = entry_numbers(e);
      if (v.size() == 9 && v[0] == n && v[2] == -1 && v[4] == 1 && v[5] == 1) {
        step = &v;
        break;
      }
    }
    if (!step) return true;
    const int type = v[6], r = v[7] / 22;
    if (type == 0) return r == 20 || r == 25;
    if (type != 1) return true;
    for (int made : {11, 12, 13, 14, 15, 20, 25})
      if (r == made) return true;
    n /= r;
  }
}

class DebianFftw2 : public WisdomTest {};

TEST_F(DebianFftw2, PlansFromTheModulesFileWhatItCan) {
  use_seed();
  const std::string seed = read_file(wisdom);
  write_file(wisdom, seed.substr(0, seed.rfind(')')) +
                         " (17 529 -1 0 1 1 8 17 0) (32 529 -1 0 1 1 0 705 0))");
  struct {
    int32_t n;
    bool measured;  // by Debian's library, which ignores generic and Rader wisdom
  } lengths[] = {{64, false},     {60, false},  {34, true},   {1234, true},
                 {2 * 257, true}, {4099, true}, {1331, true}, {17, true}};
  for (auto l : lengths) ASSERT_TRUE(make_plan(l.n, -1).ok()) << "n=" << l.n;
  const std::string file = read_file(wisdom);
  ASSERT_TRUE(has_padded_rader_step(file)) << file;
  ASSERT_TRUE(has_step_fftw2_lacks(file)) << file;
  // 60 may take the module's leaf of 20 points (60 = 3 * 20), which the library measures.
  for (auto &l : lengths)
    if (!l.measured) l.measured = library_measures(file, l.n);
  EXPECT_FALSE(library_measures(file, 64)) << file;

  fftw_forget_wisdom();
  ASSERT_EQ(fftw_import_wisdom_from_string(file.c_str()), FFTW_SUCCESS);
  char *taken = fftw_export_wisdom_to_string();
  EXPECT_EQ(wisdom_entries(taken), wisdom_entries(file));
  fftw_free(taken);

  for (auto l : lengths) {
    const fftw_complex one = {1, -1};
    std::vector<fftw_complex> in(size_t(l.n), one), out(size_t(l.n), one);
    fftw_plan p = fftw_create_plan_specific(l.n, FFTW_FORWARD, FFTW_MEASURE | FFTW_USE_WISDOM,
                                            in.data(), 1, out.data(), 1);
    ASSERT_TRUE(p) << "n=" << l.n;
    bool touched = false;
    for (const std::vector<fftw_complex> *v : {&in, &out})
      for (const fftw_complex &x : *v) touched = touched || x.re != one.re || x.im != one.im;
    EXPECT_EQ(touched, l.measured) << "n=" << l.n;

    std::vector<cdouble> x = test_signal(size_t(l.n)), y(x.size());
    fftw_one(p, reinterpret_cast<fftw_complex *>(x.data()),
             reinterpret_cast<fftw_complex *>(y.data()));
    const std::vector<cdouble> want = reference_dft(x, -1);
    EXPECT_LT(max_abs_diff(y, want), 1e-13 * largest_abs(want)) << "n=" << l.n;
    fftw_destroy_plan(p);
  }
}

}  // namespace
