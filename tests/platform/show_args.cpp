// A stand-in for the programs the Windows README's commands start (setx, icacls, the
// host): appends its arguments, as the C runtime splits them, and the two variables the
// commands set to the file WISEFFT_SHOW_TO names.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

int main(int argc, char **argv) {
  const char *to = std::getenv("WISEFFT_SHOW_TO");
  FILE *out = to ? std::fopen(to, "a") : nullptr;
  if (!out) return 1;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "arg %d: %s\n", i, argv[i]);
  for (const char *name : {"IDL_DLM_PATH", "IDL_FFTW_WISDOM"}) {
    const char *value = std::getenv(name);
    std::fprintf(out, "%s%s%s\n", name, value ? "=" : " unset", value ? value : "");
  }
  std::fprintf(out, "end\n");
  return std::fclose(out) != 0;
}
