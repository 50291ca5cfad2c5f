/* Read first by every file of FFTW 2's threads library (scripts/build-fftw2 passes it
   with -include). FFTW's own thread glue ends the process when a thread cannot be
   created (POSIX: fftw_die), or leaves that thread's share of the transform undone
   (Win32: the null handle is waited on and closed). Here a thread that does not start
   has its share run by the calling thread instead: fewer threads, the same result.
   Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later. */
#ifndef WISEFFT_FFTW2_THREAD_START_H
#define WISEFFT_FFTW2_THREAD_START_H

#if defined(_WIN32)

#include <stdlib.h>
#include <windows.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

/* FFTW hands its thread procedures over cast to LPTHREAD_START_ROUTINE, but they are
   plain C functions taking and returning a pointer: on 32-bit Windows another calling
   convention. They are started through wisefft_thread_main, which calls them as what
   they are.
   A Windows thread starts with the system's floating-point control settings, not its
   creator's (x87 precision and rounding; SSE rounding and denormal modes): each thread
   takes on the caller's, so that its share is computed to the same bits as on the
   calling thread. (MinGW's fegetenv leaves the SSE part out on 32-bit Windows.) */
typedef void *(*wisefft_thread_share)(void *);
struct wisefft_thread_start {
  wisefft_thread_share share;
  void *data;
  unsigned short x87_control;
  unsigned int sse_control;
};

static inline void wisefft_take_controls(struct wisefft_thread_start *start) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fnstcw %0" : "=m"(start->x87_control));
#endif
#if defined(__SSE__)
  start->sse_control = _mm_getcsr();
#endif
  (void)start;
}

static inline void wisefft_apply_controls(const struct wisefft_thread_start *start) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fldcw %0" : : "m"(start->x87_control));
#endif
#if defined(__SSE__)
  _mm_setcsr(start->sse_control);
#endif
  (void)start;
}

static inline DWORD WINAPI wisefft_thread_main(LPVOID p) {
  struct wisefft_thread_start start = *(struct wisefft_thread_start *)p;
  free(p);
  wisefft_apply_controls(&start);
  start.share(start.data);
  return 0;
}

static inline HANDLE wisefft_create_thread(LPSECURITY_ATTRIBUTES security, SIZE_T stack,
                                           LPTHREAD_START_ROUTINE proc, LPVOID data, DWORD flags,
                                           LPDWORD id) {
  wisefft_thread_share share = (wisefft_thread_share)(void (*)(void))proc;
  struct wisefft_thread_start *start = (struct wisefft_thread_start *)malloc(sizeof *start);
  HANDLE thread = NULL;
  if (start) {
    start->share = share;
    start->data = data;
    wisefft_take_controls(start);
    thread = CreateThread(security, stack, wisefft_thread_main, start, flags, id);
    if (!thread) free(start);
  }
  if (!thread) share(data);
  return thread;
}

/* A share that ran on the calling thread has no handle: it is already done. */
static inline DWORD wisefft_wait_for_thread(HANDLE thread, DWORD ms) {
  return thread ? WaitForSingleObject(thread, ms) : WAIT_OBJECT_0;
}
static inline BOOL wisefft_close_thread(HANDLE thread) {
  return thread ? CloseHandle(thread) : TRUE;
}

#define CreateThread wisefft_create_thread
#define WaitForSingleObject wisefft_wait_for_thread
#define CloseHandle wisefft_close_thread

#else /* POSIX threads */

#include <pthread.h>

/* A thread can never join itself, so the caller's own id marks a share it ran itself. */
static inline int wisefft_thread_create(pthread_t *thread, const pthread_attr_t *attributes,
                                        void *(*share)(void *), void *data) {
  if (pthread_create(thread, attributes, share, data) == 0) return 0;
  share(data);
  *thread = pthread_self();
  return 0;
}

static inline int wisefft_thread_join(pthread_t thread, void **result) {
  if (pthread_equal(thread, pthread_self())) return 0;
  return pthread_join(thread, result);
}

#define pthread_create wisefft_thread_create
#define pthread_join wisefft_thread_join

#endif
#endif
