// Measures, once for the whole suite, the plans most tests use, so that they can start
// from a wisdom file instead of paying for cold plans.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "env.h"
#include "minihost.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: seed_wisdom FILE\n");
    return 2;
  }
  std::remove(argv[1]);
  set_env("IDL_FFTW_WISDOM", argv[1]);
  int result;
  std::string error;
  if (!minihost::load_module(WISEFFT_MODULE_PATH, &result, &error)) {
    std::fprintf(stderr, "seed_wisdom: %s\n", error.c_str());
    return 1;
  }
  // Lengths: powers of two (with their sub-lengths), mixed radix, primes with pieces of
  // their own; strides 1, and 2/3 for the stride tests.
  struct {
    int n, istride, ostride;
  } plans[] = {{16, 1, 1}, {12, 1, 1}, {7, 1, 1}, {13, 1, 1}, {1, 1, 1}, {8, 2, 3}};
  for (auto p : plans)
    for (int dir : {-1, 1}) {
      auto in = minihost::make_array(minihost::DComplex, {int64_t(p.n - 1) * p.istride + 1});
      auto out = minihost::make_array(minihost::DComplex, {int64_t(p.n - 1) * p.ostride + 1});
      auto n = minihost::make_scalar(minihost::Long, p.n);
      auto d = minihost::make_scalar(minihost::Long, dir);
      auto is = minihost::make_scalar(minihost::Long, p.istride);
      auto os = minihost::make_scalar(minihost::Long, p.ostride);
      auto r = minihost::call("FFTW_MAKE_PLAN",
                              {n.get(), d.get(), in.get(), is.get(), out.get(), os.get()});
      if (!r.ok()) {
        std::fprintf(stderr, "seed_wisdom: %s\n", r.error.c_str());
        return 1;
      }
    }
  return 0;
}
