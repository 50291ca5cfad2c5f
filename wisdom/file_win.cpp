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
  for (;;) {
    OVERLAPPED at = {};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      w->lock = h;
      w->locked = true;
      return;
    }
    if (long(GetTickCount() - start) >= lock_wait_ms) break;
    Sleep(DWORD(lock_poll_ms));
  }
  CloseHandle(h);
}

void release_lock(wisdom_rewrite *w) {
  if (!w->locked) return;
  OVERLAPPED at = {};
  UnlockFileEx(static_cast<HANDLE>(w->lock), 0, 1, 0, &at);
  CloseHandle(static_cast<HANDLE>(w->lock));
  w->locked = false;
}

FILE *create_temp(const wisdom_rewrite *w, const char *temp) {
  HANDLE h =
      CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    errno = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
    return nullptr;
  }
  (void)w;
  int fd = _open_osfhandle(intptr_t(h), _O_WRONLY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE *f = _fdopen(fd, "w");
  if (!f) _close(fd);
  return f;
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

bool replace_target(wisdom_rewrite *w) {
  return MoveFileExA(w->temp, w->path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FILE *open_in_place(const char *path) { return fopen(path, "w"); }

#endif
