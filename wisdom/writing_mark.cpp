// The writer lock the file system itself keeps, beside the kernel's lock on NAME.lock:
// NAME.writing, made only where nothing of that name exists (O_CREAT | O_EXCL, as git's
// lock files), and removed when the rewrite ends. A network file system that carries no
// kernel lock (a mount without locking, a lock daemon that is down, a lock file this user
// may only read on NFS), or carries one between the processes of one machine only, still
// makes one file at a time: every writer takes the mark, whatever the kernel gave it.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "file_os.h"

static const char mark_suffix[] = ".writing";
static const char aside_marker[] = ".stale-";
// A rewrite holds the mark for milliseconds, for the waits on the kernel's locks at most
// (5 s each), so a mark this much older than this machine's clock was left by a session
// that died on another machine (or one stuck for as long, whose write then loses only its
// own entries: it replaces the file whole). Wide enough for the clocks of a cluster.
static const long long mark_stale_s = 30;

// Two lines, the host's name and the process id: the maker's own words for itself.
static bool mark_text(char *text, size_t size) {
  char host[128];
  if (!this_host(host, sizeof host)) return false;
  int n = snprintf(text, size, "%s\n%ld\n", host, process_id());
  return n > 0 && size_t(n) < size;
}

// A mark made on this machine by a process that has ended, or one older than any rewrite
// lasts. A mark still being written (empty, or cut) is its maker's, alive.
static bool mark_is_stale(const mark_seen *seen, const char *own) {
  if (seen->age_s >= mark_stale_s) return true;
  const char *own_end = strchr(own, '\n');
  const char *seen_end = strchr(seen->text, '\n');
  if (!own_end || !seen_end || own_end - own != seen_end - seen->text ||
      strncmp(own, seen->text, size_t(own_end - own)) != 0)
    return false;
  char *end;
  long id = strtol(seen_end + 1, &end, 10);
  return end != seen_end + 1 && *end == '\n' && id > 0 && process_gone(id);
}

// Where a session died holding the mark, the removal goes through a name of the remover's
// own (host and process), so that two removers never move each other's mark.
static char *aside_name_for(const char *name, const char *text) {
  char own[sizeof(mark_seen::text)];
  size_t i = 0;
  for (; text[i] && text[i + 1] && i + 1 < sizeof own; ++i)  // the last line's end left off
    own[i] = text[i] == '\n' ? '-' : text[i];
  own[i] = 0;
  return concat(name, aside_marker, own);
}

void take_writing_mark(wisdom_rewrite *w) {
  char text[sizeof(mark_seen::text)];
  char *name = concat(w->path, mark_suffix, "");
  char *aside = name && mark_text(text, sizeof text) ? aside_name_for(name, text) : nullptr;
  long long start = monotonic_ms();
  while (aside) {
    mark_made made = make_mark(name, text);
    if (made == mark_made_here) {
      w->marked = true;
      w->mark = name;
      name = nullptr;
      break;
    }
    mark_seen seen;
    bool regular = true;
    bool seen_it = made == mark_taken && read_mark(name, &seen, &regular);
    if (made == mark_refused || !regular) {
      w->mark_unavailable = true;  // a link or a folder planted there is left as it is
      break;
    }
    bool again = !seen_it || (mark_is_stale(&seen, text) && remove_mark_if(name, &seen, aside));
    if (monotonic_ms() - start >= lock_wait_ms) break;
    if (!again) pause_ms(lock_poll_ms);
  }
  free(aside);
  free(name);
}

void release_writing_mark(wisdom_rewrite *w) {
  if (!w->marked) return;
  remove_file(w->mark);
  free(w->mark);
  w->mark = nullptr;
  w->marked = false;
}
