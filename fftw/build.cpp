// Which FFTW build runs: the processor's and the system's support for x86-64-v3, asked once.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "build.h"

#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

const fftw_build *fftw_chosen = nullptr;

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

// Whether the system saves and restores the SSE and AVX registers (XCR0 bits 1 and 2) on a
// thread switch; without that, AVX instructions fault. Asked only with OSXSAVE set.
static bool system_saves_wide_registers(void) {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  return (lo & 6) == 6;
}
#endif

static bool runs_v3(void) {
#if defined(__x86_64__) || defined(__i386__)
  return has_v3_instructions() && system_saves_wide_registers();
#else
  return false;
#endif
}

void choose_fftw_build(void) {
  if (fftw_chosen) return;
  const char *setting = getenv("WISEFFT_CPU");
  bool forced = setting && strcmp(setting, "baseline") == 0;
  fftw_chosen = fftw_v3 && !forced && runs_v3() ? fftw_v3 : &fftw_baseline;
}
