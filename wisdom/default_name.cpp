// The wisdom file's name when IDL_FFTW_WISDOM is unset, chosen when the module is built.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "wisdom.h"

#if defined(WISEFFT_WISDOM_IN_CACHE)

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static const char wisdom_base_name[] = "idl_fftw_wisdom.dat";

// Built afresh at every lookup, as the variables may change. A name longer than this
// could not be opened anyway.
static char cache_wisdom_file[PATH_MAX];

// The XDG base-directory rule: a relative or empty value is ignored.
static const char *absolute_env(const char *name) {
  const char *value = getenv(name);
  return value && value[0] == '/' ? value : nullptr;
}

// Appends s at *at; false when it does not fit.
static bool append(size_t *at, const char *s) {
  size_t n = strlen(s);
  if (*at + n >= sizeof cache_wisdom_file) return false;
  memcpy(cache_wisdom_file + *at, s, n + 1);
  *at += n;
  return true;
}

// The user's cache folder, $XDG_CACHE_HOME or else $HOME/.cache, made (mode 0700) when
// missing, but never a folder above it. Without either there is no default: "" fails like
// a missing file, so nothing lands in the working folder.
const char *default_wisdom_file_name(void) {
  const char *cache = absolute_env("XDG_CACHE_HOME");
  const char *home = cache ? nullptr : absolute_env("HOME");
  if (!cache && !home) return "";
  const char *base = cache ? cache : home;
  size_t at = strlen(base);
  while (at > 0 && base[at - 1] == '/') --at;  // "/" itself leaves the root's empty name
  if (at >= sizeof cache_wisdom_file) return "";
  memcpy(cache_wisdom_file, base, at);
  cache_wisdom_file[at] = 0;
  if (!cache && !append(&at, "/.cache")) return "";
  if (at > 0) mkdir(cache_wisdom_file, 0700);  // an existing one is left as it is
  if (!append(&at, "/") || !append(&at, wisdom_base_name)) return "";
  return cache_wisdom_file;
}

#else

// The Windows DLL's name; the development build stands in for that DLL.
const char *default_wisdom_file_name(void) { return "c:\\idl_fftw_wisdom.dat"; }

#endif
