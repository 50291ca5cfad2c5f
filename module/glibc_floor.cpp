// The Linux package binds the C library's oldest versions of its calls, those of glibc
// 2.17 (Red Hat Enterprise Linux 7 and every later cluster distribution), whatever glibc
// it is built against: the host refuses a module that names a version its system lacks
// ("GLIBC_2.34 not found"). Linked with --wrap for each call here (cmake/linux64.cmake),
// so that every reference in the module, FFTW's included, comes through this file.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#if defined(__linux__) && defined(__x86_64__)
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" {
// Calls of `alias` bind `name` at glibc's first version on x86-64.
#define BIND_FIRST_VERSION(alias, name) __asm__(".symver\t" #alias "," #name "@GLIBC_2.2.5")

// The threads' calls kept their first versions when glibc 2.34 moved them from
// libpthread into libc, and the package names libpthread.so.0 for the systems where they
// are still there.
BIND_FIRST_VERSION(old_pthread_create, pthread_create);
BIND_FIRST_VERSION(old_pthread_once, pthread_once);
BIND_FIRST_VERSION(old_pthread_sigmask, pthread_sigmask);
int old_pthread_create(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
int old_pthread_once(pthread_once_t *, void (*)(void));
int old_pthread_sigmask(int, const sigset_t *, sigset_t *);

int __wrap_pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                          void *arg) {
  return old_pthread_create(thread, attr, start, arg);
}

int __wrap_pthread_once(pthread_once_t *once, void (*init)(void)) {
  return old_pthread_once(once, init);
}

int __wrap_pthread_sigmask(int how, const sigset_t *set, sigset_t *old) {
  return old_pthread_sigmask(how, set, old);
}

// Before glibc 2.33 stat, lstat and fstat were inline calls of these, with the layout's
// version first (1 on x86-64); glibc keeps them for the programs built then.
BIND_FIRST_VERSION(old_xstat, __xstat);
BIND_FIRST_VERSION(old_lxstat, __lxstat);
BIND_FIRST_VERSION(old_fxstat, __fxstat);
int old_xstat(int, const char *, struct stat *);
int old_lxstat(int, const char *, struct stat *);
int old_fxstat(int, int, struct stat *);
enum { stat_layout = 1 };

int __wrap_stat(const char *path, struct stat *st) { return old_xstat(stat_layout, path, st); }
int __wrap_lstat(const char *path, struct stat *st) { return old_lxstat(stat_layout, path, st); }
int __wrap_fstat(int fd, struct stat *st) { return old_fxstat(stat_layout, fd, st); }

// getrandom came with glibc 2.25; the system call itself with Linux 3.17. Where the
// kernel has none, the caller's own fallback takes over (ENOSYS).
ssize_t __wrap_getrandom(void *buf, size_t length, unsigned int flags) {
  return ssize_t(syscall(SYS_getrandom, buf, length, flags));
}
}
#endif
