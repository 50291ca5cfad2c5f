// Preloaded into a test's child sessions (LD_PRELOAD), it makes the C library's lock calls
// fail as file systems make them fail, on the files whose names end as given:
//   WISEFFT_LOCK_FAULT       ebadf     an exclusive lock of a descriptor open for reading
//                                      only fails with EBADF (Linux's NFS client)
//                            readonly  as ebadf, and the file may not be opened for
//                                      writing (EACCES): another user's lock file on NFS
//                            enolck    every lock fails with ENOLCK (no lock daemon, or
//                                      a mount without locking that refuses them)
//                            eio       every lock fails with EIO
//                            held      every lock is held by someone else, throughout
//   WISEFFT_LOCK_FAULT_FILE  the end of the names it applies to (".lock"), or "*" for all
// Unlocks always go through. flock, fcntl's record locks (classic and open-file-
// description) and lockf are all covered, so that the sessions get no kernel lock by any
// of them.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

enum fault { fault_none, fault_ebadf, fault_readonly, fault_enolck, fault_eio, fault_held };

static enum fault fault_asked(void) {
  const char *f = getenv("WISEFFT_LOCK_FAULT");
  if (!f) return fault_none;
  if (strcmp(f, "ebadf") == 0) return fault_ebadf;
  if (strcmp(f, "readonly") == 0) return fault_readonly;
  if (strcmp(f, "enolck") == 0) return fault_enolck;
  if (strcmp(f, "eio") == 0) return fault_eio;
  if (strcmp(f, "held") == 0) return fault_held;
  return fault_none;
}

static int name_applies(const char *name) {
  const char *end = getenv("WISEFFT_LOCK_FAULT_FILE");
  if (!end || !name) return 0;
  if (strcmp(end, "*") == 0) return 1;
  size_t ln = strlen(name), le = strlen(end);
  return ln >= le && strcmp(name + ln - le, end) == 0;
}

static int fd_applies(int fd) {
  char link[64], name[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, name, sizeof name - 1);
  if (n <= 0) return 0;
  name[n] = 0;
  return name_applies(name);
}

static int read_only(int fd) {
  int (*real_fcntl)(int, int, ...) = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
  int flags = real_fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == O_RDONLY;
}

// The error a lock of fd fails with, or 0 to let it through.
static int lock_error(int fd, int exclusive) {
  enum fault f = fault_asked();
  if (f == fault_none || !fd_applies(fd)) return 0;
  switch (f) {
    case fault_ebadf:
    case fault_readonly: return exclusive && read_only(fd) ? EBADF : 0;
    case fault_enolck: return ENOLCK;
    case fault_eio: return EIO;
    case fault_held: return EWOULDBLOCK;
    default: return 0;
  }
}

int flock(int fd, int operation) {
  int (*real)(int, int) = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  int e = (operation & LOCK_UN) ? 0 : lock_error(fd, (operation & LOCK_EX) != 0);
  if (e) {
    errno = e;
    return -1;
  }
  return real(fd, operation);
}

static int is_lock_command(int cmd) {
  return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
}

static int fcntl_through(const char *symbol, int fd, int cmd, void *arg) {
  int (*real)(int, int, ...) = (int (*)(int, int, ...))dlsym(RTLD_NEXT, symbol);
  if (is_lock_command(cmd)) {
    const struct flock *l = (const struct flock *)arg;
    int e = l->l_type == F_UNLCK ? 0 : lock_error(fd, l->l_type == F_WRLCK);
    if (e == EWOULDBLOCK) e = EAGAIN;
    if (e) {
      errno = e;
      return -1;
    }
  }
  return real(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return fcntl_through("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return fcntl_through("fcntl64", fd, cmd, arg);
}

static int lockf_through(const char *symbol, int fd, int cmd, off_t len) {
  int (*real)(int, int, off_t) = (int (*)(int, int, off_t))dlsym(RTLD_NEXT, symbol);
  int e = cmd == F_ULOCK || cmd == F_TEST ? 0 : lock_error(fd, 1);
  if (e == EWOULDBLOCK) e = EAGAIN;
  if (e) {
    errno = e;
    return -1;
  }
  return real(fd, cmd, len);
}

int lockf(int fd, int cmd, off_t len) { return lockf_through("lockf", fd, cmd, len); }
int lockf64(int fd, int cmd, off_t len) { return lockf_through("lockf64", fd, cmd, len); }

// A file this user may only read: no open for writing, creation aside.
static int open_refused(const char *name, int flags) {
  return fault_asked() == fault_readonly && (flags & O_ACCMODE) != O_RDONLY &&
         !((flags & O_CREAT) && (flags & O_EXCL)) && name_applies(name);
}

static int open_through(const char *symbol, int dirfd, const char *name, int flags, mode_t mode) {
  if (open_refused(name, flags)) {
    errno = EACCES;
    return -1;
  }
  if (dirfd == AT_FDCWD && strncmp(symbol, "openat", 6) != 0) {
    int (*real)(const char *, int, ...) = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, symbol);
    return real(name, flags, mode);
  }
  int (*real)(int, const char *, int, ...) =
      (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, symbol);
  return real(dirfd, name, flags, mode);
}

#define MODE_ARGUMENT(flags, last)       \
  mode_t mode = 0;                       \
  if ((flags) & (O_CREAT | O_TMPFILE)) { \
    va_list ap;                          \
    va_start(ap, last);                  \
    mode = va_arg(ap, mode_t);           \
    va_end(ap);                          \
  }

int open(const char *name, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_through("open", AT_FDCWD, name, flags, mode);
}

int open64(const char *name, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_through("open64", AT_FDCWD, name, flags, mode);
}

int openat(int dirfd, const char *name, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_through("openat", dirfd, name, flags, mode);
}

int openat64(int dirfd, const char *name, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_through("openat64", dirfd, name, flags, mode);
}
