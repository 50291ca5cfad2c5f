// The wisdom file's rewrite on Windows: the name taken as it is, LockFileEx for the writer
// lock, MoveFileEx for the replacement.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <windows.h>

#include "file_os.h"

static const char lock_suffix[] = ".lock";

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

bool system_random(uint64_t *r) {
  unsigned a, b;
  if (rand_s(&a) != 0 || rand_s(&b) != 0) return false;
  *r = (uint64_t(a) << 32) | b;
  return true;
}

uint64_t clock_ticks(void) {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return uint64_t(t.QuadPart);
}

long process_id(void) { return long(_getpid()); }

FILE *open_file_stream(const char *path, const char *mode) { return fopen(path, mode); }

bool remove_file(const char *path) { return DeleteFileA(path) != 0; }

// The new text replaces whatever is at that name, a link included, and is never written
// through one.
char *resolve_target(const char *name) { return concat(name, "", ""); }

void inspect_target(wisdom_rewrite *w) {
  struct stat st;
  if (stat(w->path, &st) != 0) return;
  // A device: there is nothing to damage, and nothing to move over.
  w->in_place = !S_ISREG(st.st_mode);
  w->existed = true;
  w->mode = st.st_mode & 0777;
}

static bool try_lock(HANDLE h, DWORD offset_high) {
  OVERLAPPED at = {};
  at.OffsetHigh = offset_high;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// Takes off *left_ms what was waited since start.
static void count_wait(DWORD start, long *left_ms) {
  long waited = long(GetTickCount() - start);
  *left_ms = waited < *left_ms ? *left_ms - waited : 0;
}

void take_lock(wisdom_rewrite *w) {
  char *name = concat(w->path, lock_suffix, "");
  if (!name) return;
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  free(name);
  if (h == INVALID_HANDLE_VALUE) return;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return;
  }
  DWORD start = GetTickCount();
  while (!(w->locked = try_lock(h, 0)) && long(GetTickCount() - start) < w->wait_left_ms)
    Sleep(DWORD(lock_poll_ms));
  count_wait(start, &w->wait_left_ms);
  if (w->locked)
    w->lock = h;
  else
    CloseHandle(h);
}

void release_lock(wisdom_rewrite *w) {
  if (!w->locked) return;
  OVERLAPPED at = {};
  UnlockFileEx(static_cast<HANDLE>(w->lock), 0, 1, 0, &at);
  CloseHandle(static_cast<HANDLE>(w->lock));
  w->locked = false;
}

// The wisdom file's own lock lies far past any text, since Windows locks keep other
// handles from the bytes they cover: sessions reading the file are never held up.
static const DWORD target_lock_offset_high = 0x40000000;

// Opening for writing asks the system itself: the read-only attribute, the ACL, a share
// mode of another program's. A link (a reparse point) is opened as itself, never written
// through: it is not held, and the new text replaces it whole.
target_state hold_target(wisdom_rewrite *w) {
  HANDLE h =
      CreateFileA(w->path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? target_none : target_refused;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    bool link = info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    CloseHandle(h);
    return link ? target_none : target_refused;
  }
  w->target = h;
  w->held = true;
  return target_held;
}

// A file held open here cannot be replaced, so the handle is let go between tries: the
// writer holding the lock can still move its new text into place, and the next try then
// opens the new file.
void lock_target(wisdom_rewrite *w) {
  DWORD start = GetTickCount();
  while (!(w->held_locked = try_lock(static_cast<HANDLE>(w->target), target_lock_offset_high)) &&
         long(GetTickCount() - start) < w->wait_left_ms) {
    release_target(w);
    Sleep(DWORD(lock_poll_ms));
    if (hold_target(w) != target_held) break;
  }
  count_wait(start, &w->wait_left_ms);
}

// Nothing replaces a file while it is open here.
bool target_still_at_name(const wisdom_rewrite *w) { return w->held; }

void release_target(wisdom_rewrite *w) {
  if (!w->held) return;
  HANDLE h = static_cast<HANDLE>(w->target);
  if (w->held_locked) {
    OVERLAPPED at = {};
    at.OffsetHigh = target_lock_offset_high;
    UnlockFileEx(h, 0, 1, 0, &at);
  }
  CloseHandle(h);
  w->held = w->held_locked = false;
}

// A text-mode stream writing through h, which it owns from here on, closed on failure.
static FILE *write_stream_of(HANDLE h) {
  int fd = _open_osfhandle(intptr_t(h), _O_WRONLY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE *f = _fdopen(fd, "w");
  if (!f) _close(fd);
  return f;
}

FILE *target_stream(wisdom_rewrite *w) {
  HANDLE self = GetCurrentProcess(), h;
  if (!DuplicateHandle(self, static_cast<HANDLE>(w->target), self, &h, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) {
    CloseHandle(h);
    return nullptr;
  }
  return write_stream_of(h);
}

bool cut_and_sync(FILE *f) {
  long end = _lseek(_fileno(f), 0, SEEK_CUR);
  return end >= 0 && _chsize(_fileno(f), end) == 0 && _commit(_fileno(f)) == 0;
}

FILE *create_temp(const wisdom_rewrite *w, const char *temp) {
  HANDLE h =
      CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST
            : e == ERROR_ACCESS_DENIED                          ? EACCES
                                                                : EIO;
    return nullptr;
  }
  (void)w;
  return write_stream_of(h);
}

void remove_stale_temps(const wisdom_rewrite *w) {
  char *pattern = concat(w->path, temp_marker, "*.tmp");
  char *folder = folder_of(w->path);
  if (pattern && folder) {
    const char *base = w->path + base_offset(w->path);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern, &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
          continue;
        if (!is_temp_of(found.cFileName, base)) continue;
        char *stale = concat(folder, found.cFileName, "");
        if (stale) DeleteFileA(stale);
        free(stale);
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
  }
  free(pattern);
  free(folder);
}

bool sync_file(FILE *f) { return _commit(_fileno(f)) == 0; }

// The held file is let go first: Windows replaces no file that is open. A refused move
// therefore never falls back to writing in place, which the lock no longer covers.
bool replace_target(wisdom_rewrite *w) {
  release_target(w);
  return MoveFileExA(w->temp, w->path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FILE *open_in_place(const char *path) { return fopen(path, "w"); }

#endif
