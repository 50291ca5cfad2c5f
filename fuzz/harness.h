// What the fuzz targets share: the module linked in, a fresh module state per input, and
// checks that end the process with a report when the module misbehaves.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_FUZZ_HARNESS_H
#define WISEFFT_FUZZ_HARNESS_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "minihost.h"

namespace fuzz {

// Once per process: registers the module's routines, makes the library's fatal errors
// abort (so that a death is a finding with a stack), points IDL_FFTW_WISDOM at a private
// file.
void init();

// Back to a freshly loaded module: no plans, no wisdom in the library, the file not yet
// read. Also restarts the planner's clock, so an input always plans the same way.
void reset_module();

// The wisdom file the module reads and writes.
const std::string &wisdom_path();
// Points IDL_FFTW_WISDOM at the wisdom file, or at a file in a directory that does not
// exist (it can be neither read nor written).
void use_wisdom_file(bool reachable);
void write_wisdom_file(const uint8_t *data, size_t size);
void write_wisdom_file(const std::string &text);

// The library's format token ("FFTW-" and its version), from an export of empty wisdom.
std::string wisdom_version();

// Reports a broken rule and aborts.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The unnormalised DFT of x[0..n) in direction dir (-1 forward, +1 backward).
std::vector<std::complex<double>> reference_dft(const std::vector<std::complex<double>> &x,
                                                int dir);

// Checks that FFTW_MAKE_PLAN's result is a string holding the library's whole wisdom.
void check_plan_result(const minihost::Variable &result);

// Checks that FFTW_ONE's result for input x under a plan (n, dir) holds the transform of
// x's first n elements followed by zeros; aborts with a report otherwise.
void check_transform(const minihost::Variable &x, const minihost::Variable &result, int n, int dir);

}  // namespace fuzz

#endif
