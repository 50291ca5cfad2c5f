// Which copy of FFTW runs: the processor's and the system's support for x86-64-v3 and -v4,
// asked once.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "copies.h"

#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

const wisefft_fftw_copy *wisefft_running_fftw = nullptr;

#if defined(__x86_64__) || defined(__i386__)
// Every feature -march=x86-64-v3 lets the compiler use, not AVX2 and FMA alone: some
// virtual machines hide single ones (BMI2, MOVBE), and the v3 build may use any of them.
static bool has_v3_instructions(void) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned leaf1_ecx = bit_SSE3 | bit_SSSE3 | bit_FMA | bit_CMPXCHG16B | bit_SSE4_1 |
                             bit_SSE4_2 | bit_MOVBE | bit_POPCNT | bit_OSXSAVE | bit_AVX | bit_F16C;
  if ((c & leaf1_ecx) != leaf1_ecx) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const unsigned leaf7_ebx = bit_BMI | bit_AVX2 | bit_BMI2;
  if ((b & leaf7_ebx) != leaf7_ebx) return false;
  if (!__get_cpuid(0x80000001, &a, &b, &c, &d)) return false;
  const unsigned extended_ecx = bit_LAHF_LM | bit_LZCNT;
  return (c & extended_ecx) == extended_ecx;
}

// What x86-64-v4 adds: AVX-512 F, DQ, CD, BW and VL.
static bool has_v4_instructions(void) {
  unsigned a, b, c, d;
  if (!has_v3_instructions() || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const unsigned leaf7_ebx =
      bit_AVX512F | bit_AVX512DQ | bit_AVX512CD | bit_AVX512BW | bit_AVX512VL;
  return (b & leaf7_ebx) == leaf7_ebx;
}

// The registers the system saves and restores on a thread switch (XCR0); without them,
// the instructions that use them fault. Asked only with OSXSAVE set.
static unsigned saved_registers(void) {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  return lo;
}

// SSE and AVX state (XCR0 bits 1 and 2); AVX-512 adds the mask registers and both parts of
// the wider ones (bits 5 to 7).
static bool runs_v3(void) { return has_v3_instructions() && (saved_registers() & 0x6) == 0x6; }
static bool runs_v4(void) { return has_v4_instructions() && (saved_registers() & 0xe6) == 0xe6; }
#else
static bool runs_v3(void) { return false; }
static bool runs_v4(void) { return false; }
#endif

bool wisefft_fftw_copy_runs(const wisefft_fftw_copy *b) {
  if (!b) return false;
  if (b == &wisefft_fftw_baseline) return true;
  return b == wisefft_fftw_v4 ? runs_v4() : runs_v3();
}

const char *wisefft_fftw_copy_name(const wisefft_fftw_copy *b) {
  return b == &wisefft_fftw_baseline ? "baseline"
         : b == wisefft_fftw_v4      ? "x86-64-v4"
                                     : "x86-64-v3";
}

void choose_running_fftw(void) {
  if (wisefft_running_fftw) return;
  const char *setting = getenv("WISEFFT_CPU");
  bool baseline = setting && strcmp(setting, "baseline") == 0;
  bool at_most_v3 = setting && strcmp(setting, "v3") == 0;
  if (!baseline && !at_most_v3 && wisefft_fftw_copy_runs(wisefft_fftw_v4))
    wisefft_running_fftw = wisefft_fftw_v4;
  else if (!baseline && wisefft_fftw_copy_runs(wisefft_fftw_v3))
    wisefft_running_fftw = wisefft_fftw_v3;
  else
    wisefft_running_fftw = &wisefft_fftw_baseline;
}
