// What the wisdom file's rewrite (file.cpp) needs from the system, one implementation per
// platform: file_unix.cpp and file_win.cpp. Also the few path helpers both sides share.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_FILE_OS_H
#define WISEFFT_FILE_OS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "wisdom.h"

// The writer lock's wait: the work under it takes milliseconds, so a holder that keeps it
// longer is stuck, and the host must not hang on it.
static const long lock_wait_ms = 5000;
static const long lock_poll_ms = 5;
// The new text's file beside the wisdom file: NAME.wisefft-XXXXXXXXXXXX.tmp.
static const char temp_marker[] = ".wisefft-";
static const char temp_suffix[] = ".tmp";

// Paths are the system's names as bytes: on Windows the UTF-8 of its UTF-16 names, which
// file_win.cpp converts at every call.
// Path helpers (file.cpp). Strings are malloc'd; null when memory runs out.
char *concat(const char *a, const char *b, const char *c);
size_t base_offset(const char *path);                  // where the last component starts
char *folder_of(const char *path);                     // with its separator: "./" for a bare name
bool is_temp_of(const char *entry, const char *base);  // base.wisefft-XXXXXXXXXXXX.tmp

// The system's own pieces.
bool is_path_separator(char c);
bool system_random(uint64_t *r);  // false when the system has none to give
uint64_t clock_ticks(void);
long process_id(void);
long long monotonic_ms(void);  // for the waits: never set back
void pause_ms(long ms);
// False when the variable is unset; else *value is its malloc'd value, or null when memory
// runs out or the value has no form as a path here.
bool environment_value(const char *variable, char **value);
// For reading, only a regular file (or on Windows a disk file) is opened.
FILE *open_file_stream(const char *path, const char *mode);
bool remove_file(const char *path);

// The writer's mark (writing_mark.cpp), the lock the file system itself keeps: a small
// file made only where no file of its name exists, holding its maker's host and process.
enum mark_made {
  mark_made_here,  // made, and the text written into it
  mark_taken,      // something is at the name already
  mark_refused     // the folder refuses it (permissions, a read-only mount, no folder)
};
mark_made make_mark(const char *path, const char *text);
struct mark_seen {
  uint64_t identity[2];  // the file itself (device and inode, volume and index)
  long long age_s;       // since it was last written, by this machine's clock
  char text[160];        // what it holds, cut short, terminated
};
// What is at the name, never through a link: false when it is gone, or is not a regular
// file (a link, a folder, a device), *regular false then.
bool read_mark(const char *path, mark_seen *seen, bool *regular);
// Removes the mark at path only when it is still the file seen: it is moved aside first,
// then its identity compared, and a mark made meanwhile by another session is put back.
bool remove_mark_if(const char *path, const mark_seen *seen, const char *aside);
bool this_host(char *name, size_t size);  // this machine's name, terminated
bool process_gone(long id);               // no process of that id runs on this machine

// The steps of a rewrite, in the order file.cpp takes them.
// The file a rewrite replaces, as a malloc'd path; null when the name must not be used.
char *resolve_target(const char *name);
// What is at w->path now: sets existed, mode, and in_place for a device or a pipe.
void inspect_target(wisdom_rewrite *w);
// The writer lock the kernel keeps on the lock file, waiting what is left of
// w->wait_left_ms; without it w->locked stays false, and w->lock_unavailable tells that
// the system gave no lock at all (rather than a holder keeping it).
void take_lock(wisdom_rewrite *w);
void release_lock(wisdom_rewrite *w);
// The writer's mark, with a wait of its own (writing_mark.cpp); w->marked when made.
void take_writing_mark(wisdom_rewrite *w);
void release_writing_mark(wisdom_rewrite *w);
// The wisdom file itself, held open for writing: only a file this user may write is
// replaced or written, and writers lock it too, so that those that write it in place and
// have no lock file are kept apart from the others.
enum target_state {
  target_held,    // a regular file this user may write (the system judges), in w->target
  target_none,    // nothing to hold: no file (or, on Windows, a link, replaced whole)
  target_refused  // anything else: this user may not write it, or a link appeared there
};
target_state hold_target(wisdom_rewrite *w);  // never through a link at the last step
void lock_target(wisdom_rewrite *w);          // waits what is left, as take_lock
bool target_still_at_name(const wisdom_rewrite *w);
void release_target(wisdom_rewrite *w);
// Room on the disk for the held file's first `length` bytes, claimed before a byte of it
// is overwritten, its length and bytes left as they are.
enum room_claim {
  room_claimed,   // writing those bytes cannot run out of room (a copy-on-write file
                  // system aside, which needs new blocks for every byte it rewrites)
  room_refused,   // the disk or the user's quota is full, or the system refused otherwise
  room_unclaimed  // the file system has no way to reserve room: nothing was done
};
room_claim reserve_room(wisdom_rewrite *w, uint64_t length);
bool held_length(const wisdom_rewrite *w, uint64_t *length);
// Writes all n bytes at offset `at` of the held file and flushes them to the disk; false
// when any of them may not have landed.
bool write_held_at(wisdom_rewrite *w, uint64_t at, const char *bytes, size_t n);
bool cut_held(wisdom_rewrite *w, uint64_t length);  // the held file cut to that length
FILE *target_stream(wisdom_rewrite *w);             // writes the held file from its start
bool cut_and_sync(FILE *f);  // the file cut where f stands, flushed to the disk
// The new text's file, created exclusively; null, with errno EEXIST when the name is
// taken, EACCES or EPERM when the folder refuses new files.
FILE *create_temp(const wisdom_rewrite *w, const char *temp);
void remove_stale_temps(const wisdom_rewrite *w);
bool sync_file(FILE *f);  // flushes the stream's file to the disk
// Moves w->temp over w->path; errno EACCES or EPERM when the folder refuses the move.
bool replace_target(wisdom_rewrite *w);
FILE *open_in_place(const char *path);  // a device or a pipe, for writing

#endif
