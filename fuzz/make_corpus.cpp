// Writes the fuzz targets' seed inputs: wisdom files made by the library for small
// lengths, cut, altered and joined copies of them, the entry shapes the library's import
// dies on, damage with good entries after it, and call sequences for the routines.
// Usage: make_corpus DIR   (writes DIR/wisdom_file/* and DIR/routine_arguments/*)
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

static void put(const fs::path &dir, const std::string &name, const std::string &bytes) {
  std::ofstream f(dir / name, std::ios::binary);
  f << bytes;
  if (!f) fuzz::fail("cannot write %s", (dir / name).c_str());
}

struct Key {
  int n;
  fftw_direction dir;
  int istride, ostride;
};

// The library's wisdom after planning these keys from nothing.
static std::string wisdom_for(const std::vector<Key> &keys) {
  fuzz::reset_module();
  for (const Key &k : keys) {
    std::vector<fftw_complex> in(size_t((k.n - 1) * k.istride + 1)),
        out(size_t((k.n - 1) * k.ostride + 1));
    fftw_destroy_plan(fftw_create_plan_specific(k.n, k.dir, FFTW_MEASURE | FFTW_USE_WISDOM,
                                                in.data(), k.istride, out.data(), k.ostride));
  }
  char *text = fftw_export_wisdom_to_string();
  std::string s = text;
  fftw_free(text);
  fuzz::reset_module();
  return s;
}

static void wisdom_seeds(const fs::path &dir) {
  const std::string v = fuzz::wisdom_version();  // before any plan: empty wisdom
  put(dir, "empty", "");
  put(dir, "open", "(");
  put(dir, "no_version", "()");
  put(dir, "version_only", "(" + v + ")");
  put(dir, "version_only_spaced", " \n\t( " + v + " \n)\n");
  std::string other = v;
  other.back() = other.back() == '9' ? '0' : char(other.back() + 1);
  put(dir, "other_version", "(" + other + " (16 17 -1 0 1 1 0 353 0))");

  std::vector<std::string> real;
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 16, 17, 32, 64}) {
    std::string w = wisdom_for({{n, FFTW_FORWARD, 1, 1}});
    put(dir, "real_n" + std::to_string(n), w);
    real.push_back(w);
  }
  real.push_back(wisdom_for({{16, FFTW_BACKWARD, 2, 3}, {12, FFTW_FORWARD, 3, 1}}));
  put(dir, "real_strides", real.back());
  real.push_back(wisdom_for({{8, FFTW_FORWARD, 1, 1},
                             {8, FFTW_BACKWARD, 1, 1},
                             {64, FFTW_FORWARD, 1, 1},
                             {60, FFTW_BACKWARD, 1, 1}}));
  put(dir, "real_several", real.back());

  // Cut anywhere, and altered one byte or one field at a time.
  const std::string &big = real.back();
  for (size_t cut :
       {size_t(1), size_t(5), v.size() + 1, v.size() + 3, big.size() / 2, big.size() - 1})
    put(dir, "cut_" + std::to_string(cut), big.substr(0, cut));
  std::mt19937 rng(5);
  for (int i = 0; i < 24; ++i) {
    std::string w = real[rng() % real.size()];
    size_t at = 1 + rng() % (w.size() - 1);
    static const char swaps[] = "0123456789- ()\n\t\0x";
    w[at] = swaps[rng() % (sizeof swaps - 1)];
    put(dir, "altered_" + std::to_string(i), w);
  }

  // Entries the library's import ends the process on, alone and among good ones, with the
  // numbers written so that they only wrap to the fatal values.
  const std::string e16 = "(16 529 -1 0 1 1 0 353 0)";
  put(dir, "fatal_only", "(" + v + " (16 529 -1 0 1 1 0 353 1))");
  put(dir, "fatal_after_good", "(" + v + " " + e16 + " (16 529 -1 0 1 1 0 353 1))");
  put(dir, "fatal_before_good", "(" + v + " (8 529 1 0 2 2 1 66 1) " + e16 + ")");
  put(dir, "fatal_spaced", "(" + v + "\n( 16\t529 -1 0 1 1 0 353 1 )\n)");
  put(dir, "fatal_wrapped_flags", "(" + v + " (16 4294967825 -1 0 1 1 0 353 1))");
  put(dir, "fatal_wrapped_kind", "(" + v + " (16 529 -1 0 1 1 0 353 4294967297))");
  put(dir, "fatal_negative_flags", "(" + v + " (16 -1 -1 0 1 1 0 353 1))");
  put(dir, "fatal_unclosed", "(" + v + " (16 529 -1 0 1 1 0 353 1)");
  put(dir, "fatal_no_close", "(" + v + " (16 529 -1 0 1 1 0 353 1");
  put(dir, "near_fatal_kind", "(" + v + " (16 529 -1 0 1 1 0 353 2))");
  put(dir, "near_fatal_flags", "(" + v + " (16 17 -1 0 1 1 1 353 1))");
  put(dir, "twiddle_vector", "(" + v + " (32 17 -1 0 1 1 1 352 1) (16 529 -1 0 1 1 1 176 0))");
  // Entries that name no codelet, or one of the wrong kind or size.
  put(dir, "odd_types",
      "(" + v + " (16 529 -1 0 1 1 2 353 0) (8 529 -1 0 1 1 3 177 0) " +
          "(4 529 -1 0 1 1 -1 89 7) (2 529 -1 0 1 1 0 353 0))");
  put(dir, "odd_signature", "(" + v + " (16 529 -1 0 1 1 1 999 0) (8 529 -1 0 1 1 0 -5 0))");
  put(dir, "odd_strides", "(" + v + " (3 529 1 0 2 3 0 78 0) (6 529 -1 0 0 -1 1 55 0))");
  put(dir, "nul_inside",
      std::string("(") + v + " (16 529 -1 0 1" + std::string(1, '\0') + " 1 0 353 0))");

  // Damage with good entries after it, which the screen reads on to; a byte-order mark;
  // texts joined one after another.
  put(dir, "damaged_then_good", "(" + v + " (16 529 -1 x 1 1 0 353 0) " + e16 + ")");
  put(dir, "fatal_then_good", "(" + v + " (16 529 -1 0 1 1 0 353 1) " + e16 + ")");
  put(dir, "stray_close_then_good", "(" + v + " )16 529 -1 0 1 1 0 353 0) " + e16 + ")");
  put(dir, "byte_order_mark", "\xEF\xBB\xBF" + big);
  put(dir, "joined", big + "\n" + real.front());
  put(dir, "joined_other_version", big + "(" + other + " " + e16 + ")");
}

// Call sequences in the decoding of routine_arguments.cpp: the wisdom file's state, then
// per call an operation byte (even: plan, odd: transform), then for a plan the length,
// direction and stride choices and the six argument choices; for a transform the
// argument choice.
static void call_seeds(const fs::path &dir) {
  using B = std::vector<uint8_t>;
  auto plan = [](uint8_t n, uint8_t dir, uint8_t is, uint8_t os, uint8_t in_kind,
                 uint8_t out_kind) {
    // integer args plain (0); arrays: kind, exact length (0), 1-D (0), fill seed
    return B{0, n, dir, is, os, 0, 0, in_kind, 0, 0, 3, 0, out_kind, 0, 0, 5, 0};
  };
  auto one = [](uint8_t kind, uint8_t mode) { return B{1, kind, mode, 0, 7}; };
  std::vector<B> seeds;
  for (uint8_t n : {1, 2, 3, 7, 16, 17, 60, 64}) {
    B s = plan(n, 0, 0, 0, 0, 0);
    B t = one(0, 0);
    s.insert(s.end(), t.begin(), t.end());
    seeds.push_back(s);
  }
  seeds.push_back(plan(16, 150, 150, 160, 0, 0));  // backward, strides 2 and 3
  seeds.push_back(plan(16, 0, 0, 0, 113, 114));    // other element types
  seeds.push_back(plan(0, 0, 0, 0, 0, 0));         // length 0: refused by the library
  seeds.push_back(plan(204, 0, 0, 0, 0, 0));       // INT32_MAX
  seeds.push_back(plan(16, 210, 0, 0, 0, 0));      // a direction the library refuses
  seeds.push_back(plan(16, 0, 200, 0, 0, 0));      // a negative stride
  seeds.push_back(B{1, 0, 0, 0, 1});               // a transform before any plan
  {
    B s = plan(8, 0, 0, 0, 0, 0), t = one(0, 140), u = one(0, 170);
    s.insert(s.end(), t.begin(), t.end());
    s.insert(s.end(), u.begin(), u.end());
    seeds.push_back(s);  // arrays one short and a little long
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 32; ++i) {
    B s(8 + rng() % 64);
    for (uint8_t &b : s) b = uint8_t(rng());
    seeds.push_back(s);
  }
  // Seeded wisdom file mostly; also none (6) and one that cannot be written (7).
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string bytes(seeds[i].begin(), seeds[i].end());
    put(dir, "seed_" + std::to_string(i), std::string(1, char(i < 4 ? 6 + i % 2 : 0)) + bytes);
  }
}

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  fuzz::init();
  fs::path top = argv[1];
  fs::create_directories(top / "wisdom_file");
  fs::create_directories(top / "routine_arguments");
  wisdom_seeds(top / "wisdom_file");
  call_seeds(top / "routine_arguments");
  return 0;
}
