// Where the wisdom file is, and how it is rewritten: never damaged, never through a name
// someone else could have planted, and one writer at a time among the host's sessions.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s: the system's random numbers
#endif
#include <errno.h>
#include <fftw.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "wisdom.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>
#endif

static const char lock_suffix[] = ".lock";
static const char temp_marker[] = ".wisefft-";  // NAME.wisefft-XXXXXXXXXXXX.tmp
static const char temp_suffix[] = ".tmp";
enum { temp_random_chars = 12, max_link_hops = 40 };
// The work under the lock takes milliseconds; a holder that keeps it longer is stuck, and
// the host must not hang on it.
static const long lock_wait_ms = 5000;
static const long lock_poll_ms = 5;

const char *wisdom_file_name(void) {
  const char *name = getenv("IDL_FFTW_WISDOM");
  return name ? name : default_wisdom_file_name();
}

FILE *open_wisdom_file(const char *mode) { return fopen(wisdom_file_name(), mode); }

static char *concat(const char *a, const char *b, const char *c) {
  size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  char *s = static_cast<char *>(malloc(la + lb + lc + 1));
  if (!s) return nullptr;
  memcpy(s, a, la);
  memcpy(s + la, b, lb);
  memcpy(s + la + lb, c, lc + 1);
  return s;
}

static bool is_separator(char c) {
#if defined(_WIN32)
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Where a path's last component starts.
static size_t base_offset(const char *path) {
  size_t at = 0;
  for (size_t i = 0; path[i]; ++i)
    if (is_separator(path[i])) at = i + 1;
  return at;
}

// The folder part of a path, with its separator ("./" for a bare name), so that a name
// appended to it is a path beside the one given.
static char *folder_of(const char *path) {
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
  uint64_t r = 0;
#if defined(_WIN32)
  unsigned a, b;
  if (rand_s(&a) == 0 && rand_s(&b) == 0) return (uint64_t(a) << 32) | b;
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  r = uint64_t(t.QuadPart);
#else
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) == ssize_t(sizeof r)) return r;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  r = uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
#endif
  return mix(r ^ mix(uint64_t(getpid()) ^ mix(++counter)));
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

// A name this module's own temporary files have next to base: base.wisefft-XXXX.tmp.
static bool is_temp_of(const char *entry, const char *base) {
  size_t lb = strlen(base), lm = strlen(temp_marker), ls = strlen(temp_suffix);
  if (strlen(entry) != lb + lm + temp_random_chars + ls) return false;
  if (strncmp(entry, base, lb) != 0 || strncmp(entry + lb, temp_marker, lm) != 0) return false;
  const char *random = entry + lb + lm;
  for (int i = 0; i < temp_random_chars; ++i)
    if (!strchr(temp_alphabet, random[i]) || !random[i]) return false;
  return strcmp(random + temp_random_chars, temp_suffix) == 0;
}

#if defined(_WIN32)

// On Windows the name is used as it is: the new text replaces whatever is at that name,
// a link included, and is never written through one.
static char *resolve_target(const char *name) { return concat(name, "", ""); }

static void take_lock(wisdom_rewrite *w) {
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

static void release_lock(wisdom_rewrite *w) {
  if (!w->locked) return;
  OVERLAPPED at = {};
  UnlockFileEx(static_cast<HANDLE>(w->lock), 0, 1, 0, &at);
  CloseHandle(static_cast<HANDLE>(w->lock));
  w->locked = false;
}

static FILE *create_temp(const wisdom_rewrite *w, const char *temp) {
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

static bool sync_file(FILE *f) { return _commit(_fileno(f)) == 0; }

static bool replace_file(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

static void remove_stale_temps(const wisdom_rewrite *w) {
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

#else

// The kernel's rule for links in shared folders (protected_symlinks): a link is followed
// when it belongs to whoever follows it, when its folder is not world-writable and
// sticky, or when the folder belongs to the link's owner.
static bool may_follow(const char *link, const struct stat *ls) {
  if (ls->st_uid == geteuid()) return true;
  char *folder = folder_of(link);
  struct stat fs;
  bool ok = folder && stat(folder, &fs) == 0 &&
            (!((fs.st_mode & S_ISVTX) && (fs.st_mode & S_IWOTH)) || fs.st_uid == ls->st_uid);
  free(folder);
  return ok;
}

// Where the link at path points, as a path usable from here.
static char *link_target(const char *path) {
  size_t size = 256;
  for (;;) {
    char *buf = static_cast<char *>(malloc(size));
    if (!buf) return nullptr;
    ssize_t n = readlink(path, buf, size);
    if (n < 0) {
      free(buf);
      return nullptr;
    }
    if (size_t(n) < size) {
      buf[n] = 0;
      if (buf[0] == '/') return buf;
      char *folder = folder_of(path);
      char *joined = folder ? concat(folder, buf, "") : nullptr;
      free(folder);
      free(buf);
      return joined;
    }
    free(buf);
    size *= 2;
  }
}

// The file a rewrite replaces: the name with any links at its end followed, each only
// where following it is safe. The folders on the way are left to the kernel's own
// walk, which applies the same rule. Null when a link must not be followed.
static char *resolve_target(const char *name) {
  char *path = concat(name, "", "");
  for (int hops = 0; path; ++hops) {
    struct stat ls;
    if (lstat(path, &ls) != 0 || !S_ISLNK(ls.st_mode)) return path;
    char *next = hops < max_link_hops && may_follow(path, &ls) ? link_target(path) : nullptr;
    free(path);
    path = next;
  }
  return nullptr;
}

// The lock file is opened, never followed through a link, truncated or written, so a
// name planted there can neither be damaged nor block a write: without a lock the
// rewrite goes on as it did before locks.
static int open_lock_file(const char *name) {
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(name, flags);
  if (fd < 0 && errno == ENOENT) fd = open(name, flags | O_CREAT, 0666);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

static long milliseconds_since(const struct timespec *start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return long(now.tv_sec - start->tv_sec) * 1000 + (now.tv_nsec - start->tv_nsec) / 1000000;
}

// flock, not fcntl: closing any other descriptor of the file never drops it, and the
// kernel drops it when the process ends, however it ends.
static void take_lock(wisdom_rewrite *w) {
  char *name = concat(w->path, lock_suffix, "");
  int fd = name ? open_lock_file(name) : -1;
  free(name);
  if (fd < 0) return;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      w->lock = fd;
      w->locked = true;
      return;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || milliseconds_since(&start) >= lock_wait_ms)
      break;
    struct timespec pause = {0, lock_poll_ms * 1000000L};
    nanosleep(&pause, nullptr);
  }
  close(fd);
}

static void release_lock(wisdom_rewrite *w) {
  if (!w->locked) return;
  flock(w->lock, LOCK_UN);
  close(w->lock);
  w->locked = false;
}

// Always a new file: O_EXCL with O_NOFOLLOW fails on anything already at the name, a
// link included. The old file's permissions, or the usual ones (umask) for a new file.
static FILE *create_temp(const wisdom_rewrite *w, const char *temp) {
  int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE *f = nullptr;
  if (!w->existed || fchmod(fd, mode_t(w->mode)) == 0) f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    unlink(temp);
  }
  return f;
}

static bool sync_file(FILE *f) { return fsync(fileno(f)) == 0; }

static bool replace_file(const char *from, const char *to) { return rename(from, to) == 0; }

// A session killed while writing leaves its temporary file; the next lock holder, the
// only writer then, removes it. Only regular files of this user with that exact name
// shape are touched.
static void remove_stale_temps(const wisdom_rewrite *w) {
  char *folder = folder_of(w->path);
  DIR *d = folder ? opendir(folder) : nullptr;
  if (d) {
    const char *base = w->path + base_offset(w->path);
    while (struct dirent *e = readdir(d)) {
      if (!is_temp_of(e->d_name, base)) continue;
      char *stale = concat(folder, e->d_name, "");
      struct stat st;
      if (stale && lstat(stale, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        unlink(stale);
      free(stale);
    }
    closedir(d);
  }
  free(folder);
}

#endif

bool begin_wisdom_rewrite(wisdom_rewrite *w) {
  memset(w, 0, sizeof *w);
  const char *name = wisdom_file_name();
  if (!*name) return false;
  w->path = resolve_target(name);
  if (!w->path) return false;
  struct stat st;
  if (stat(w->path, &st) == 0) {
    // A device or a pipe: there is nothing to damage, and nothing to rename over.
    w->in_place = !S_ISREG(st.st_mode);
    w->existed = true;
    w->mode = st.st_mode & 0777;
  }
  if (!w->in_place) take_lock(w);
  return true;
}

FILE *open_wisdom_rewrite_source(const wisdom_rewrite *w) {
  return w->in_place ? nullptr : fopen(w->path, "r");
}

bool open_wisdom_temp(wisdom_rewrite *w) {
  if (w->locked) remove_stale_temps(w);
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

// Writes text to f and closes it; false when any byte may not have landed.
static bool put_and_close(FILE *f, const char *text, bool sync) {
  bool ok = fputs(text, f) >= 0 && fflush(f) == 0 && !ferror(f) && (!sync || sync_file(f));
  return fclose(f) == 0 && ok;
}

static bool write_in_place(const char *path, const char *text) {
#if defined(_WIN32)
  FILE *f = fopen(path, "w");
#else
  int fd = open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  FILE *f = fd < 0 ? nullptr : fdopen(fd, "w");
  if (fd >= 0 && !f) close(fd);
#endif
  return f && put_and_close(f, text, false);
}

bool finish_wisdom_rewrite(wisdom_rewrite *w, const char *text) {
  bool ok;
  if (w->in_place) {
    ok = write_in_place(w->path, text);
  } else {
    // A new text beside the old one, moved into place only once it is complete.
    ok = open_wisdom_temp(w);
    if (ok) {
      ok = put_and_close(w->temp_stream, text, true) && replace_file(w->temp, w->path);
      w->temp_stream = nullptr;
      if (!ok) remove(w->temp);
    }
  }
  end_wisdom_rewrite(w);
  return ok;
}

void end_wisdom_rewrite(wisdom_rewrite *w) {
  if (w->temp_stream) {
    fclose(w->temp_stream);
    remove(w->temp);
  }
  release_lock(w);
  free(w->temp);
  free(w->path);
  memset(w, 0, sizeof *w);
}
