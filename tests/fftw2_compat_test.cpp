// The module's wisdom file read by Debian's own FFTW 2.1.5 (libfftw.so.2, to which this
// program links; the module keeps its library to itself). That library takes every entry,
// including those of generic and Rader steps that name their factor and those of the
// module's padded Rader steps (a node type it does not have), and plans the lengths it can
// from the file; those steps' lengths it measures again, as it always did.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include "support.h"

namespace {

// The module's padded Rader step (node type 8), which the library does not have. (Whether
// the library's own Rader step or the padded one wins at 17, 257 or 617 depends on the
// build and the load; 4099 is padded.)
bool has_padded_rader_step(const std::string &wisdom) { return has_step(wisdom, 8); }

class DebianFftw2 : public WisdomTest {};

TEST_F(DebianFftw2, PlansFromTheModulesFileWhatItCan) {
  use_seed();
  struct {
    int32_t n;
    bool measured;  // by Debian's library, which ignores generic and Rader wisdom
  } lengths[] = {{64, false}, {60, false}, {34, true}, {1234, true}, {2 * 257, true}, {4099, true}};
  for (auto l : lengths) ASSERT_TRUE(make_plan(l.n, -1).ok()) << "n=" << l.n;
  const std::string file = read_file(wisdom);
  ASSERT_TRUE(has_padded_rader_step(file)) << file;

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
