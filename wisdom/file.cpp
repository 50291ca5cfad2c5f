// Where the wisdom file is, and how it is rewritten without ever being damaged.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "wisdom.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#define getpid _getpid
#define fsync _commit
#else
#include <unistd.h>
#endif

static const char default_wisdom_file[] = "c:\\idl_fftw_wisdom.dat";

const char *wisdom_file_name(void) {
  const char *name = getenv("IDL_FFTW_WISDOM");
  return name ? name : default_wisdom_file;
}

FILE *open_wisdom_file(const char *mode) { return fopen(wisdom_file_name(), mode); }

// Exports the wisdom to f and closes it; false when any byte may not have landed.
static bool export_and_close(FILE *f) {
  fftw_export_wisdom_to_file(f);
  bool ok = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
  return fclose(f) == 0 && ok;
}

static bool replace_file(const char *from, const char *to) {
#if defined(_WIN32)
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return rename(from, to) == 0;
#endif
}

bool write_wisdom_file(void) {
  const char *name = wisdom_file_name();
  if (!*name) return false;

  char *target = nullptr;
#if !defined(_WIN32)
  target = realpath(name, nullptr);  // keep a link to the file a link
#endif
  const char *path = target ? target : name;
  bool ok = false;
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe: there is nothing to damage, and nothing to rename over.
    FILE *f = fopen(path, "w");
    ok = f && export_and_close(f);
  } else {
    // A new text beside the old one, moved into place only once it is complete.
    size_t size = strlen(path) + 32;
    char *temp = static_cast<char *>(malloc(size));
    if (temp) {
      snprintf(temp, size, "%s.%ld.tmp", path, long(getpid()));
      FILE *f = fopen(temp, "w");
      ok = f && export_and_close(f) && replace_file(temp, path);
      if (f && !ok) remove(temp);
      free(temp);
    }
  }
  free(target);
  return ok;
}
