// The wisdom file's rewrite on POSIX systems: links followed only where the kernel would
// follow them in a shared folder, flock for the writer lock (on a lock file opened for
// writing, which NFS needs to carry it), an unnamed file linked in or O_EXCL for the
// writer's mark, rename for the replacement.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#if !defined(_WIN32)
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "file_os.h"

static const char lock_suffix[] = ".lock";
enum { max_link_hops = 40 };

bool is_path_separator(char c) { return c == '/'; }

bool system_random(uint64_t *r) {
  return getrandom(r, sizeof *r, GRND_NONBLOCK) == ssize_t(sizeof *r);
}

uint64_t clock_ticks(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

long process_id(void) { return long(getpid()); }

long long monotonic_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void pause_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

bool environment_value(const char *variable, char **value) {
  const char *v = getenv(variable);
  *value = v ? concat(v, "", "") : nullptr;
  return v != nullptr;
}

// A folder or a device holds no wisdom: nothing but a regular file is read. Asked of the
// name first, so that a pipe there is not waited on for a writer, and of the file opened.
FILE *open_file_stream(const char *path, const char *mode) {
  struct stat st;
  bool read = mode[0] == 'r';
  if (read && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  FILE *f = fopen(path, mode);
  if (f && read && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
    fclose(f);
    return nullptr;
  }
  return f;
}

bool remove_file(const char *path) { return unlink(path) == 0; }

// The mark made whole before it has its name, where the file system makes unnamed files
// (O_TMPFILE, then linkat, which never follows or replaces a name): a session killed
// while making it leaves no empty mark, which would look alive for mark_stale_s. Elsewhere
// (NFS, /proc not mounted) the mark is made in place: false.
static bool make_whole_mark(const char *path, const char *text, mark_made *made) {
#if defined(O_TMPFILE)
  const char *slash = strrchr(path, '/');
  char *folder = slash ? concat(path, "", "") : concat(".", "", "");
  if (!folder) return false;
  if (slash) folder[slash == path ? 1 : slash - path] = 0;
  int fd = open(folder, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
  free(folder);
  if (fd < 0) return false;
  size_t n = strlen(text);
  char self[64];
  bool decided = false;
  if (write(fd, text, n) == ssize_t(n) &&
      snprintf(self, sizeof self, "/proc/self/fd/%d", fd) < int(sizeof self)) {
    if (linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) {
      *made = mark_made_here;
      decided = true;
    } else if (errno == EEXIST) {
      *made = mark_taken;
      decided = true;
    }
  }
  close(fd);
  return decided;
#else
  (void)path;
  (void)text;
  (void)made;
  return false;
#endif
}

mark_made make_mark(const char *path, const char *text) {
  mark_made made;
  if (make_whole_mark(path, text, &made)) return made;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? mark_taken : mark_refused;
  size_t n = strlen(text);
  // A mark whose text did not land is still a mark: its maker holds it all the same.
  (void)!write(fd, text, n);
  close(fd);
  return mark_made_here;
}

bool read_mark(const char *path, mark_seen *seen, bool *regular) {
  *regular = true;
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    struct stat ls;
    *regular = errno == ENOENT || (lstat(path, &ls) == 0 && S_ISREG(ls.st_mode));
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  *regular = ok;
  ssize_t n = ok ? read(fd, seen->text, sizeof seen->text - 1) : -1;
  close(fd);
  if (n < 0) return false;
  seen->text[n] = 0;
  seen->identity[0] = uint64_t(st.st_dev);
  seen->identity[1] = uint64_t(st.st_ino);
  seen->age_s = (long long)time(nullptr) - (long long)st.st_mtime;
  return true;
}

bool remove_mark_if(const char *path, const mark_seen *seen, const char *aside) {
  if (rename(path, aside) != 0) return false;
  struct stat st;
  if (lstat(aside, &st) == 0 && uint64_t(st.st_dev) == seen->identity[0] &&
      uint64_t(st.st_ino) == seen->identity[1])
    return unlink(aside) == 0;
  // Another session's mark, made since it was seen: back where it was, unless yet another
  // session made one meanwhile (that one is then the mark, and this one its maker's loss).
  (void)!link(aside, path);
  unlink(aside);
  return false;
}

bool this_host(char *name, size_t size) {
  if (gethostname(name, size) != 0) return false;
  name[size - 1] = 0;
  return name[0] != 0;
}

// A process that has ended but whose parent has not yet collected it (a zombie) is gone
// too: it holds nothing, and its parent may be a test, or a batch system, busy elsewhere.
bool process_gone(long id) {
  if (kill(pid_t(id), 0) != 0) return errno == ESRCH;
  char name[64], stat[512];
  snprintf(name, sizeof name, "/proc/%ld/stat", id);
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (n <= 0) return false;
  stat[n] = 0;
  const char *end = strrchr(stat, ')');  // after the command's name, which may hold anything
  return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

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

// The name with any links at its end followed, each only where following it is safe.
// The folders on the way are left to the kernel's own walk, which applies the same rule.
char *resolve_target(const char *name) {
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

void inspect_target(wisdom_rewrite *w) {
  struct stat st;
  if (stat(w->path, &st) != 0) return;
  // A device or a pipe: there is nothing to damage, and nothing to rename over.
  w->in_place = !S_ISREG(st.st_mode);
  w->existed = true;
  w->mode = st.st_mode & 0777;
}

static bool same_file(const struct stat *a, const struct stat *b) {
  return a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

// The lock file is opened, never followed through a link, truncated or written, so a
// name planted there can neither be damaged nor block a write: without a lock the
// rewrite goes on under the writer's mark. It is opened for writing where this user may
// (NFS carries flock as a lock of the whole file, and an exclusive one of those needs a
// descriptor that may write), read-only where the file is another user's: there NFS gives
// no lock, and the mark keeps writers apart. Only what was first found a regular file is
// opened for writing, and only where the name still names that file.
static int open_lock_file(const char *name) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(name, O_RDONLY | flags);
  if (fd < 0 && errno == ENOENT) {
    fd = open(name, O_RDWR | O_CREAT | O_EXCL | flags, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = open(name, O_RDONLY | flags);  // another session made it meanwhile
  }
  if (fd < 0) return -1;
  struct stat st, wst;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  int wfd = open(name, O_RDWR | flags);
  if (wfd < 0) return fd;
  if (fstat(wfd, &wst) == 0 && S_ISREG(wst.st_mode) && same_file(&st, &wst)) {
    close(fd);
    return wfd;
  }
  close(wfd);
  return fd;
}

enum lock_outcome { lock_got, lock_kept_by_another, lock_not_given };

// flock, not fcntl: closing any other descriptor of the file never drops it, and the
// kernel drops it when the process ends, however it ends. Waits *left_ms at most and
// takes off what it waited. Any failure but a holder's (ENOLCK, EBADF, EIO, a file system
// without locks) is the system giving no lock, and is not waited on.
static lock_outcome flock_within(int fd, long *left_ms) {
  long long start = monotonic_ms();
  lock_outcome outcome;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      outcome = lock_got;
      break;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      outcome = lock_not_given;
      break;
    }
    outcome = lock_kept_by_another;
    if (monotonic_ms() - start >= *left_ms) break;
    pause_ms(lock_poll_ms);
  }
  long waited = long(monotonic_ms() - start);
  *left_ms = waited < *left_ms ? *left_ms - waited : 0;
  return outcome;
}

void take_lock(wisdom_rewrite *w) {
  char *name = concat(w->path, lock_suffix, "");
  int fd = name ? open_lock_file(name) : -1;
  free(name);
  lock_outcome outcome = fd < 0 ? lock_not_given : flock_within(fd, &w->wait_left_ms);
  w->lock_unavailable = outcome == lock_not_given;
  if (outcome != lock_got) {
    if (fd >= 0) close(fd);
    return;
  }
  w->lock = fd;
  w->locked = true;
}

void release_lock(wisdom_rewrite *w) {
  if (!w->locked) return;
  flock(w->lock, LOCK_UN);
  close(w->lock);
  w->locked = false;
}

// Opening for writing asks the system itself (permissions, ACLs, a read-only mount), as
// a plain rewrite would. O_NONBLOCK: a pipe swapped in is refused, not waited on.
target_state hold_target(wisdom_rewrite *w) {
  int fd = open(w->path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? target_none : target_refused;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return target_refused;
  }
  w->target = fd;
  w->held = true;
  w->existed = true;
  w->mode = st.st_mode & 0777;
  return target_held;
}

void lock_target(wisdom_rewrite *w) {
  w->held_locked = flock_within(w->target, &w->wait_left_ms) == lock_got;
}

// A writer that moved its new file over the name while this one waited leaves it holding
// a file that is no longer the wisdom file.
bool target_still_at_name(const wisdom_rewrite *w) {
  struct stat held, named;
  return fstat(w->target, &held) == 0 && lstat(w->path, &named) == 0 && S_ISREG(named.st_mode) &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void release_target(wisdom_rewrite *w) {
  if (!w->held) return;
  close(w->target);  // drops its lock too
  w->held = w->held_locked = false;
}

// FALLOC_FL_KEEP_SIZE: the blocks become the file's while its length stays, so that a
// session killed after the claim leaves the old text exactly as it was. A claim that
// fails may have taken part of the blocks past the end (ext4 takes them in steps):
// cutting the file at its own length gives them back.
room_claim reserve_room(wisdom_rewrite *w, uint64_t length) {
#if defined(FALLOC_FL_KEEP_SIZE)
  if (length == 0) return room_claimed;
  int r;
  while ((r = fallocate(w->target, FALLOC_FL_KEEP_SIZE, 0, off_t(length))) != 0 && errno == EINTR) {
  }
  if (r == 0) return room_claimed;
  if (errno == EOPNOTSUPP || errno == ENOSYS) return room_unclaimed;
  uint64_t old;
  if (held_length(w, &old)) cut_held(w, old);
  return room_refused;
#else
  (void)w;
  (void)length;
  return room_unclaimed;
#endif
}

bool held_length(const wisdom_rewrite *w, uint64_t *length) {
  struct stat st;
  if (fstat(w->target, &st) != 0) return false;
  *length = uint64_t(st.st_size);
  return true;
}

// Flushed, since a file system may report the disk full only then (NFS).
bool write_held_at(wisdom_rewrite *w, uint64_t at, const char *bytes, size_t n) {
  while (n > 0) {
    ssize_t put = pwrite(w->target, bytes, n, off_t(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    n -= size_t(put);
    at += uint64_t(put);
  }
  return fsync(w->target) == 0;
}

bool cut_held(wisdom_rewrite *w, uint64_t length) {
  return ftruncate(w->target, off_t(length)) == 0;
}

FILE *target_stream(wisdom_rewrite *w) {
  int fd = fcntl(w->target, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  FILE *f = lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, "w") : nullptr;
  if (!f) close(fd);
  return f;
}

bool cut_and_sync(FILE *f) {
  off_t end = lseek(fileno(f), 0, SEEK_CUR);
  return end >= 0 && ftruncate(fileno(f), end) == 0 && fsync(fileno(f)) == 0;
}

// Always a new file: O_EXCL with O_NOFOLLOW fails on anything already at the name, a
// link included. The old file's permissions, or the usual ones (umask) for a new file.
FILE *create_temp(const wisdom_rewrite *w, const char *temp) {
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

// A session killed while writing leaves its temporary file; the next lock holder, the
// only writer then, removes it. Only regular files of this user with that exact name
// shape are touched.
void remove_stale_temps(const wisdom_rewrite *w) {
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

bool sync_file(FILE *f) { return fsync(fileno(f)) == 0; }

bool replace_target(wisdom_rewrite *w) { return rename(w->temp, w->path) == 0; }

FILE *open_in_place(const char *path) {
  int fd = open(path, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  FILE *f = fd < 0 ? nullptr : fdopen(fd, "w");
  if (fd >= 0 && !f) close(fd);
  return f;
}

#endif
