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

// The file: IDL_FFTW_WISDOM, looked up at every call, or the default name. Malloc'd; null
// when memory runs out or the system's name cannot be carried unaltered.
char *wisdom_file_name(void);
// The default, fixed when the module is built: c:\idl_fftw_wisdom.dat, the Windows DLL's,
// or for the Linux package idl_fftw_wisdom.dat in the user's cache folder. "" when there
// is none, which fails like a missing file.
const char *default_wisdom_file_name(void);
FILE *open_wisdom_file(const char *mode);

// A rewrite of the wisdom file, from its lock to its rename. Every rewrite that begins
// ends in finish_wisdom_rewrite or end_wisdom_rewrite.
struct wisdom_rewrite {
  char *path;     // the file replaced: the wisdom file, the links at its name followed
  bool in_place;  // a device or a pipe: written as it is, never locked nor merged
  bool existed;   // path named something already; its permission bits in mode
  unsigned mode;
  bool locked;            // this process holds the kernel's writer lock for path
  bool lock_unavailable;  // the system gave none: no lock file, or its lock call failed
  bool marked;            // this process made the writer's mark, path.writing
  char *mark;             // that mark's name, while marked
  bool mark_unavailable;  // the folder refuses it, or something not a mark is at its name
  bool only_writer;       // every writer lock the system gives is held here
  bool held;              // path is a regular file this user may write, open in target
  bool held_locked;       // and this process holds the lock on that file itself
  long wait_left_ms;      // what is left of the time a rewrite waits for its locks
#if defined(_WIN32)
  void *lock;    // the lock file's handle
  void *target;  // the wisdom file's own handle
#else
  int lock;    // the lock file's descriptor
  int target;  // the wisdom file's own descriptor
#endif
  char *temp;  // the new text's own file beside path, once created
  FILE *temp_stream;
};

// Finds the file a rewrite replaces and takes its writer lock and the lock on the file
// itself, waiting a few seconds at most, then going on without them. False when nothing
// may be written: an empty name, a link at the name that it is not safe to follow, or an
// existing file this user may not write.
bool begin_wisdom_rewrite(wisdom_rewrite *w);
// What the file holds now (null for a device or a pipe, or no file).
FILE *open_wisdom_rewrite_source(const wisdom_rewrite *w);
// Creates the new text's file, exclusively, under a name nobody can predict.
bool open_wisdom_temp(wisdom_rewrite *w);
// The held wisdom file as a stream that writes it from its start, for a folder that lets
// no new file be made beside it; null when no file is held. The file is not cut:
// finish_wisdom_rewrite cuts it to the length of the text it wrote.
FILE *open_wisdom_in_place(wisdom_rewrite *w);
// Writes text and moves it into place (a device or a pipe: writes it there; a held file
// in a folder that refuses new files or their move: claims the room for the text, then
// writes it from the start and cuts it), then ends the rewrite; true when all of it
// landed. A failure never damages the existing file, a full disk included, except that
// an in-place write that fails once its room is claimed leaves part of each text.
bool finish_wisdom_rewrite(wisdom_rewrite *w, const char *text);
// Ends a rewrite without writing: removes its new file, releases the lock.
void end_wisdom_rewrite(wisdom_rewrite *w);

// What a wisdom file held, screened.
enum wisdom_screening {
  wisdom_whole,    // every entry kept, the list closed at the end (a byte-order mark aside)
  wisdom_damaged,  // entries were dropped, or the text was cut or has more after its end
  wisdom_refused,  // no header of this library's version: nothing may be taken
};
// Reads the stream as the library's importer would, but entry by entry: an entry it would
// stop at, die on or overflow on is dropped, and reading goes on at the next one. *text
// (malloc'd, null when refused) is the file's own version header followed by every entry
// kept, closed, which the library imports whole. A UTF-8 byte-order mark before the
// header is no damage.
wisdom_screening screen_wisdom(FILE *stream, char **text);

#ifdef WISEFFT_FUZZ_HOOKS
// Back to the state at load: not loaded, no saved wisdom. Fuzz builds only.
void reset_wisdom_state(void);
#endif

#endif
