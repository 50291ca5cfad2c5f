// How the wisdom file is rewritten: never damaged, never through a name someone else could
// have planted, and one writer at a time among the host's sessions. The steps that touch
// the system are file_unix.cpp's and file_win.cpp's (file_os.h).
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "file_os.h"
#include "wisdom.h"

enum { temp_random_chars = 12 };

char *wisdom_file_name(void) {
  char *name;
  if (!environment_value("IDL_FFTW_WISDOM", &name))
    return concat(default_wisdom_file_name(), "", "");
  return name;
}

FILE *open_wisdom_file(const char *mode) {
  char *name = wisdom_file_name();
  FILE *f = name ? open_file_stream(name, mode) : nullptr;
  free(name);
  return f;
}

char *concat(const char *a, const char *b, const char *c) {
  size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  char *s = static_cast<char *>(malloc(la + lb + lc + 1));
  if (!s) return nullptr;
  memcpy(s, a, la);
  memcpy(s + la, b, lb);
  memcpy(s + la + lb, c, lc + 1);
  return s;
}

size_t base_offset(const char *path) {
  size_t at = 0;
  for (size_t i = 0; path[i]; ++i)
    if (is_path_separator(path[i])) at = i + 1;
  return at;
}

// So that a name appended to it is a path beside the one given.
char *folder_of(const char *path) {
  size_t at = base_offset(path);
  if (at == 0) return concat("./", "", "");
  char *folder = static_cast<char *>(malloc(at + 1));
  if (!folder) return nullptr;
  memcpy(folder, path, at);
  folder[at] = 0;
  return folder;
}

static uint64_t mix(uint64_t x) {  // splitmix64's finaliser
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// 64 bits nobody else can guess: the system's random numbers, or if they fail the clock,
// the process and a counter mixed.
static uint64_t unpredictable(void) {
  static uint64_t counter = 0;
  uint64_t r;
  if (system_random(&r)) return r;
  return mix(clock_ticks() ^ mix(uint64_t(process_id()) ^ mix(++counter)));
}

static const char temp_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";  // any case rule

static char *new_temp_name(const char *target) {
  char part[temp_random_chars + 1];
  uint64_t r = unpredictable();
  for (int i = 0; i < temp_random_chars; ++i) {
    part[i] = temp_alphabet[r % 36];
    r /= 36;
  }
  part[temp_random_chars] = 0;
  char *head = concat(target, temp_marker, part);
  char *name = head ? concat(head, temp_suffix, "") : nullptr;
  free(head);
  return name;
}

bool is_temp_of(const char *entry, const char *base) {
  size_t lb = strlen(base), lm = strlen(temp_marker), ls = strlen(temp_suffix);
  if (strlen(entry) != lb + lm + temp_random_chars + ls) return false;
  if (strncmp(entry, base, lb) != 0 || strncmp(entry + lb, temp_marker, lm) != 0) return false;
  const char *random = entry + lb + lm;
  for (int i = 0; i < temp_random_chars; ++i)
    if (!strchr(temp_alphabet, random[i]) || !random[i]) return false;
  return strcmp(random + temp_random_chars, temp_suffix) == 0;
}

// Holds and locks the file at the name as it stands, once this process holds the writer
// lock (on Windows a file held open cannot be replaced, so nobody holds it while waiting
// for that lock): another writer may have replaced or created it meanwhile. False when
// an existing file may not be written by this user.
static bool hold_the_file_at_the_name(wisdom_rewrite *w) {
  for (int tries = 0; tries < 16; ++tries) {
    if (!w->held) {
      target_state s = hold_target(w);
      if (s != target_held) return s == target_none;
    }
    lock_target(w);
    if (w->held && target_still_at_name(w)) return true;
    release_target(w);
  }
  return false;
}

bool begin_wisdom_rewrite(wisdom_rewrite *w) {
  memset(w, 0, sizeof *w);
  w->wait_left_ms = lock_wait_ms;
  char *name = wisdom_file_name();
  w->path = name && *name ? resolve_target(name) : nullptr;
  free(name);
  if (!w->path) return false;
  inspect_target(w);
  if (w->in_place) return true;
  // The kernel's lock first: where it works, the mark is nobody else's, and costs no wait.
  // The mark waits on its own, so that a kernel lock held throughout (a stuck session, a
  // lock the server keeps for a machine that died) still leaves writers one at a time.
  take_lock(w);
  take_writing_mark(w);
  w->only_writer = (w->locked || w->marked) && (w->locked || w->lock_unavailable) &&
                   (w->marked || w->mark_unavailable);
  if (hold_the_file_at_the_name(w)) return true;
  end_wisdom_rewrite(w);  // this user may not write the file: it stays exactly as it is
  return false;
}

FILE *open_wisdom_rewrite_source(const wisdom_rewrite *w) {
  return w->in_place ? nullptr : open_file_stream(w->path, "r");
}

bool open_wisdom_temp(wisdom_rewrite *w) {
  if (w->only_writer) remove_stale_temps(w);
  for (int tries = 0; tries < 16 && !w->temp_stream; ++tries) {
    free(w->temp);
    w->temp = new_temp_name(w->path);
    if (!w->temp) return false;
    errno = 0;
    w->temp_stream = create_temp(w, w->temp);
    if (!w->temp_stream && errno != EEXIST) break;
  }
  return w->temp_stream != nullptr;
}

FILE *open_wisdom_in_place(wisdom_rewrite *w) { return w->held ? target_stream(w) : nullptr; }

// Writes text to f and closes it; false when any byte may not have landed. Before the
// close, settle (if any) finishes the file: syncs it, or cuts and syncs it.
static bool put_and_close(FILE *f, const char *text, bool (*settle)(FILE *)) {
  bool ok = fputs(text, f) >= 0 && fflush(f) == 0 && !ferror(f) && (!settle || settle(f));
  return fclose(f) == 0 && ok;
}

static bool folder_refused(int error) { return error == EACCES || error == EPERM; }

// Room for the whole new text in the held file, claimed before a byte of the old one is
// overwritten: a disk that fills up then refuses the rewrite and leaves the old text
// whole, where writing over it would stop at the disk's end and cut it in the middle of
// an entry. Where the file system can reserve no room, the part of the new text that
// lies past the old end is written there first, and flushed: once that has landed, the
// rest only overwrites bytes the file already has. A tail that did not land goes again.
static bool claim_room(wisdom_rewrite *w, const char *text, size_t length) {
  room_claim claim = reserve_room(w, length);
  if (claim != room_unclaimed) return claim == room_claimed;
  uint64_t old;
  if (!held_length(w, &old)) return false;
  if (length <= old) return true;
  if (write_held_at(w, old, text + old, size_t(length - old))) return true;
  cut_held(w, old);
  return false;
}

static bool file_reads_whole(const wisdom_rewrite *w) {
  FILE *f = open_file_stream(w->path, "r");
  if (!f) return false;
  char *text;
  bool whole = screen_wisdom(f, &text) == wisdom_whole;
  free(text);
  fclose(f);
  return whole;
}

// The held file written from its start and cut to the text's length, once the room for
// all of it is claimed (a file that cannot have it stays exactly as it was). Where
// nothing keeps writers apart (the system gives no lock, the folder takes no mark, or
// locks that reach only the processes of one machine), two such writes may interleave,
// one's cut landing in the other's text: each writer reads the file back once it has
// written, and writes again while it does not read whole. Whoever looks last finds a
// whole text, its own or another's.
static bool write_in_place(wisdom_rewrite *w, const char *text) {
  if (!w->held || !claim_room(w, text, strlen(text))) return false;
  for (int tries = 0; tries < 16; ++tries) {
    FILE *f = open_wisdom_in_place(w);
    if (!f || !put_and_close(f, text, cut_and_sync)) return false;
    if (file_reads_whole(w)) return true;
  }
  return false;
}

// The new text beside the old one, moved into place only once it is complete; where the
// folder refuses the new file or its move, the held file written from its start and cut
// to length, as a plain rewrite would (under its lock, where the wait got it, so that no
// other writer wrote it since it was read), once the room for it is claimed.
static bool write_beside_or_in_place(wisdom_rewrite *w, const char *text) {
  bool ok = open_wisdom_temp(w);
  int error = errno;
  if (ok) {
    ok = put_and_close(w->temp_stream, text, sync_file);
    w->temp_stream = nullptr;
    if (ok) {
      ok = replace_target(w);
      error = errno;
    } else {
      error = 0;
    }
    if (!ok) remove_file(w->temp);
  }
  if (ok || !folder_refused(error)) return ok;
  return write_in_place(w, text);
}

bool finish_wisdom_rewrite(wisdom_rewrite *w, const char *text) {
  bool ok;
  if (w->in_place) {
    FILE *f = open_in_place(w->path);
    ok = f && put_and_close(f, text, nullptr);
  } else {
    ok = write_beside_or_in_place(w, text);
  }
  end_wisdom_rewrite(w);
  return ok;
}

void end_wisdom_rewrite(wisdom_rewrite *w) {
  if (w->temp_stream) {
    fclose(w->temp_stream);
    remove_file(w->temp);
  }
  release_target(w);
  release_writing_mark(w);
  release_lock(w);
  free(w->temp);
  free(w->path);
  memset(w, 0, sizeof *w);
}
