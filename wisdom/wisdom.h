// The wisdom file store: the library's wisdom carried between processes in one file.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_WISDOM_H
#define WISEFFT_WISDOM_H

#include <stddef.h>
#include <stdio.h>

// The library's wisdom text as last read from or written to the file; owned by the
// library's allocator. Null until the first load or save sets it.
extern char *saved_wisdom;

// Before the first plan of the process: import the file, once, whatever the outcome.
void load_wisdom_once(void);
// After a plan: rewrite the file when the library's wisdom differs from saved_wisdom.
void save_wisdom_if_changed(void);

// The file: IDL_FFTW_WISDOM, looked up at every call, or the default name.
const char *wisdom_file_name(void);
FILE *open_wisdom_file(const char *mode);
// Writes the library's wisdom so that a failure never damages the existing file.
bool write_wisdom_file(void);

// Reads the stream exactly as the library's importer would and returns, in a malloc'd
// *bytes, what it consumed. The result is how many of those bytes the library may be
// given: all of them, or those before the first entry that would make the library end
// the process.
size_t screen_wisdom(FILE *stream, char **bytes);

#ifdef WISEFFT_FUZZ_HOOKS
// Back to the state at load: not loaded, no saved wisdom. Fuzz builds only.
void reset_wisdom_state(void);
#endif

#endif
