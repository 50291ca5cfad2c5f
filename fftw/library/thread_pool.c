/* FFTW 2's parallel loops on threads that are kept, instead of threads started and joined
   in every loop (fftw/library/build-fftw2 compiles this file in place of the threads library's
   fftw_threads.c, which holds only the loop and fftw_threads_init).

   Starting a thread costs more than a whole transform of a few thousand points; waking
   one that waits costs little while it still spins, and far more once it sleeps in the
   kernel (docs/threads.md has the figures). So the workers are started
   the first time a loop needs them and kept; after a share each one spins looking for
   the next, then sleeps until a loop wakes it. The spin lasts about as long as the next
   loop is likely to take to come (spin_us()), never above POOL_SPIN_US, and lets any
   other thread that wants the CPU run first (give_way()): the CPU a worker waits on may
   be the one another session, or the host's own threads, need. An idle process therefore
   spends no CPU on them beyond that spin after its last transform. Workers beyond what
   the running loops need sleep too (work()), and a loop wakes a sleeper only for a share
   no awake worker is there for.

   A loop is split exactly as FFTW splits it; the caller runs the last share, then takes
   any share no worker has taken yet (its own loop's or a nested one's) until all of its
   loop's shares are done. Nested loops (a share that runs a loop of its own) work the
   same way from a worker. So a worker that cannot be started, or one that is slow to
   wake, leaves its share to the caller: fewer threads, the same result.

   Every share runs with the caller's floating-point control settings (x87 precision
   and rounding, SSE rounding and denormal modes), taken at each loop: a kept worker
   has its own, and a Windows thread starts with the system's.

   Workers block every signal (a host's handlers run on the host's threads only) and
   run nothing but FFTW's loop bodies. A child after fork() has none of its parent's
   workers: the pool there starts empty.

   All state is static: two builds of this file can live in one binary once their
   external names are told apart.
   Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later. */

/* FFTW's header first, as in the file this one replaces. */
#include <stddef.h>
#include <stdint.h>

#include "fftw_threads-int.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#endif
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define POOL_SSE 1
#endif
#if !defined(__i386__) && !defined(__x86_64__)
#include <fenv.h>
#endif

/* The longest a worker looks for the next share before it sleeps: the most CPU time an
   idle worker spends after its last share (docs/performance.md). */
#ifndef POOL_SPIN_US
#define POOL_SPIN_US 2000
#endif
/* The shortest: enough for the next loop of a short transform, and for the next
   transform when the host calls them back to back (microseconds apart). */
#ifndef POOL_SPIN_MIN_US
#define POOL_SPIN_MIN_US 50
#endif
/* Pauses between two turns given to other threads while spinning: about a microsecond. */
#define POOL_PAUSES_PER_TURN 32
#define POOL_MAX_WORKERS 63 /* WISEFFT_THREADS asks for 64 threads at most */

/* ---- the platform: a lock and a condition for sleeping workers, a clock, thread starts ---- */

#if defined(_WIN32)
/* What Windows XP has: no one-time initialisation or condition variable of the system's
   (Vista's), so a state word set by interlocked calls, and a semaphore with the count of
   sleepers not yet woken beside it, kept under the lock as a condition's waiters are.
   Each wake-up wakes one sleeper at most; one that comes while nobody sleeps is lost. */
static volatile LONG pool_state;   /* 0 not set up, 1 being set up, 2 set up */
static CRITICAL_SECTION pool_lock; /* for sleepers and workers */
static HANDLE pool_wake;           /* null if it could not be made: sleepers then nap */
static int unwoken;
static void lock(void) { EnterCriticalSection(&pool_lock); }
static void unlock(void) { LeaveCriticalSection(&pool_lock); }
static void sleep_until_woken(void) {
  if (!pool_wake) {
    unlock();
    Sleep(1);
    lock();
    return;
  }
  ++unwoken;
  unlock();
  WaitForSingleObject(pool_wake, INFINITE);
  lock();
}
static void wake_one(void) {
  if (unwoken <= 0) return;
  --unwoken;
  ReleaseSemaphore(pool_wake, 1, NULL);
}
static void cpu_relax(void) { YieldProcessor(); }
static void give_way(void) { SwitchToThread(); }
static LARGE_INTEGER clock_rate;
static void setup(void) {
  if (InterlockedCompareExchange(&pool_state, 2, 2) == 2) return;
  if (InterlockedCompareExchange(&pool_state, 1, 0) == 0) {
    InitializeCriticalSection(&pool_lock);
    pool_wake = CreateSemaphoreW(NULL, 0, 0x7fffffff, NULL);
    QueryPerformanceFrequency(&clock_rate);
    InterlockedExchange(&pool_state, 2);
    return;
  }
  while (InterlockedCompareExchange(&pool_state, 2, 2) != 2) Sleep(0);
}
static double now_us(void) {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return (double)t.QuadPart * 1e6 / (double)clock_rate.QuadPart;
}
#else
static pthread_once_t pool_once = PTHREAD_ONCE_INIT;
static pthread_mutex_t pool_lock = PTHREAD_MUTEX_INITIALIZER; /* for sleepers and workers */
static pthread_cond_t pool_wake = PTHREAD_COND_INITIALIZER;
static void lock(void) { pthread_mutex_lock(&pool_lock); }
static void unlock(void) { pthread_mutex_unlock(&pool_lock); }
static void sleep_until_woken(void) { pthread_cond_wait(&pool_wake, &pool_lock); }
static void wake_one(void) { pthread_cond_signal(&pool_wake); }
static void cpu_relax(void) {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}
static void give_way(void) { sched_yield(); }
static void forget_workers(void);
static void pool_setup(void) { pthread_atfork(NULL, NULL, forget_workers); }
static void setup(void) { pthread_once(&pool_once, pool_setup); }
static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec * 1e-3;
}
#endif

/* ---- the caller's floating-point settings ---- */

typedef struct {
#if defined(__i386__) || defined(__x86_64__)
  unsigned short x87;
#if defined(POOL_SSE)
  unsigned int sse;
#endif
#else
  fenv_t env;
#endif
} fp_controls;

static void take_controls(fp_controls *c) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fnstcw %0" : "=m"(c->x87));
#if defined(POOL_SSE)
  c->sse = _mm_getcsr();
#endif
#else
  fegetenv(&c->env);
#endif
}

static void apply_controls(const fp_controls *c) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("fldcw %0" : : "m"(c->x87));
#if defined(POOL_SSE)
  _mm_setcsr(c->sse);
#endif
#else
  fesetenv(&c->env);
#endif
}

/* ---- loops and their shares ---- */

/* A loop waiting for its shares, on its caller's stack until all of them are done. */
typedef struct pool_loop {
  fftw_loop_function proc;
  void *data;
  int block_size, loopmax;
  int offered;    /* shares offered to other threads: 0 .. offered-1 */
  int next;       /* the next share not yet taken (under claim_lock) */
  int unfinished; /* offered shares not yet done (atomic) */
  int wanted;     /* workers its transform asked for (at its first loop) */
  fp_controls controls;
  struct pool_loop *older; /* the open loops, newest first (under claim_lock) */
} pool_loop;

/* Shares are taken under a spin lock held for a few instructions: with a sleeping lock
   the workers that see a loop at once would queue in the kernel, and each would pay a
   wake-up there. The pool's lock and condition serve only to sleep and wake. */
static int claim_lock;
static pool_loop *open_loops; /* loops with shares not yet taken (under claim_lock) */
static int shares_waiting;    /* shares in open_loops (written under claim_lock) */
static int workers;           /* started and kept (under the pool's lock) */
static int sleepers;          /* workers asleep or going to sleep (under the pool's lock) */
static int spinners;          /* workers awake without a share, looking for one (atomic) */
/* The module runs one transform at a time: its first loop begins with none running, and
   the loops nested in its shares begin while it runs. */
static int loops_running;    /* begun and not yet returned, nested ones too (atomic) */
static int transform_wanted; /* workers the running transform asked for (atomic) */
/* The time between the end of one outermost loop and the start of the next, the largest
   of the latest ones (each older one counted at 7/8 of the one after it), in whole
   microseconds (an int: read and written whole on every target). Within a transform it
   is the caller's few steps between its loops; between transforms it is the host's
   work, which can change many times over from one spell to the next (a host allocator
   that faults its result array's pages in). */
static unsigned last_loop_end_us;
static int recent_gap_us;
/* How long a worker spins after a share of `share_us`: long enough for the next loop of
   the same transform (twice its share: the other shares take about as long, and the
   caller starts the next loop as soon as they are done), and for the next transform
   when the host's recent gaps between them were short (one and a half of the recent
   gap, when that is at most POOL_SPIN_SHARES times the share: so the CPU time a worker
   spends waiting is bounded by the work it does), at least POOL_SPIN_MIN_US, never above
   POOL_SPIN_US. Past that it sleeps, and the next transform wakes it, which costs that
   transform more than a spin through a short gap would have (the bound's measurements:
   docs/threads.md). It does not spin across the host's own
   longer work between transforms: there it would keep a CPU from the host's threads or
   another session's. When the wake-ups make threads lose, the plan's measured choice
   (routines/thread_choice.h) runs it on fewer. */
#ifndef POOL_SPIN_SHARES
#define POOL_SPIN_SHARES 32
#endif
static double spin_us(double share_us) {
  double spin = 2 * share_us, gap = 1.5 * __atomic_load_n(&recent_gap_us, __ATOMIC_RELAXED);
  if (spin < gap && gap <= POOL_SPIN_SHARES * share_us) spin = gap;
  if (spin < POOL_SPIN_MIN_US) spin = POOL_SPIN_MIN_US;
  return spin < POOL_SPIN_US ? spin : POOL_SPIN_US;
}

/* The clock in whole microseconds, wrapping: only differences are taken. */
static unsigned now_whole_us(void) { return (unsigned)(unsigned long long)now_us(); }

/* An outermost loop begins: the gap since the last one ended joins the recent ones. */
static void loop_begins(void) {
  unsigned since;
  int gap = 2 * POOL_SPIN_US, older = recent_gap_us - recent_gap_us / 8;
  setup(); /* the clock's rate, on Windows */
  since = now_whole_us() - last_loop_end_us;
  if (last_loop_end_us && since < (unsigned)gap) gap = (int)since;
  __atomic_store_n(&recent_gap_us, gap > older ? gap : older, __ATOMIC_RELAXED);
}

static void claim(void) {
  unsigned spins = 0;
  while (__atomic_exchange_n(&claim_lock, 1, __ATOMIC_ACQUIRE))
    while (__atomic_load_n(&claim_lock, __ATOMIC_RELAXED))
      if (++spins % 1024 == 0)
        give_way(); /* its holder may have lost its CPU */
      else
        cpu_relax();
}
static void unclaim(void) { __atomic_store_n(&claim_lock, 0, __ATOMIC_RELEASE); }

static void run_share(pool_loop *l, int share) {
  fftw_loop_data d;
  d.min = share * l->block_size;
  d.max = d.min + l->block_size;
  if (d.max > l->loopmax) d.max = l->loopmax;
  d.thread_num = share;
  d.data = l->data;
  l->proc(&d);
}

/* Takes the next share of l, or of the newest open loop when l is NULL, with claim_lock
   held. Returns its loop (NULL: none waiting) and sets *share. */
static pool_loop *take_share(pool_loop *l, int *share) {
  pool_loop **link = &open_loops;
  if (l) {
    while (*link && *link != l) link = &(*link)->older;
    if (!*link) return NULL; /* every share of l is taken */
  }
  l = *link;
  if (!l) return NULL;
  *share = l->next++;
  if (l->next == l->offered) *link = l->older;
  __atomic_store_n(&shares_waiting, shares_waiting - 1, __ATOMIC_SEQ_CST);
  return l;
}

/* Runs a taken share on this thread, with its caller's settings. */
static void run_taken(pool_loop *l, int share) {
  fp_controls own;
  take_controls(&own);
  apply_controls(&l->controls);
  run_share(l, share);
  apply_controls(&own);
  /* The last touch of l: its caller may return once this reaches 0. */
  __atomic_sub_fetch(&l->unfinished, 1, __ATOMIC_RELEASE);
}

/* Takes one waiting share and runs it; 0 when none was waiting. */
static int help(pool_loop *only) {
  pool_loop *l;
  int share;
  claim();
  l = take_share(only, &share);
  unclaim();
  if (!l) return 0;
  run_taken(l, share);
  return 1;
}

/* ---- the workers ---- */

/* Worker `rank` (0 for the first started) spins on after a share only if the share's
   transform asked for that many workers: after an 8-thread transform, 4-thread ones keep
   the first three workers awake, and the other four fall asleep within POOL_SPIN_US
   instead of spinning for shares that the first three would have taken. */
static void work(int rank) {
  double give_up = now_us() + spin_us(0);
  unsigned spins = 0;
  __atomic_add_fetch(&spinners, 1, __ATOMIC_SEQ_CST);
  for (;;) {
    pool_loop *l;
    int share, needed;
    double started, done;
    if (!__atomic_load_n(&shares_waiting, __ATOMIC_ACQUIRE)) {
      cpu_relax();
      if (++spins % POOL_PAUSES_PER_TURN) continue;
      give_way();
      if (now_us() < give_up) continue;
      /* A loop offers its shares, then counts spinners and sleepers; a worker stops
         counting itself a spinner, counts itself a sleeper, then looks for shares: one of
         the two sees the other. */
      __atomic_sub_fetch(&spinners, 1, __ATOMIC_SEQ_CST);
      lock();
      __atomic_store_n(&sleepers, sleepers + 1, __ATOMIC_SEQ_CST);
      /* Once woken, it spins again even if its share is gone: a loop woke it because the
         transform needs it, and the next loop will. */
      if (!__atomic_load_n(&shares_waiting, __ATOMIC_SEQ_CST)) sleep_until_woken();
      __atomic_store_n(&sleepers, sleepers - 1, __ATOMIC_SEQ_CST);
      unlock();
      __atomic_add_fetch(&spinners, 1, __ATOMIC_SEQ_CST);
      give_up = now_us() + spin_us(0);
    }
    claim();
    l = take_share(NULL, &share);
    unclaim();
    if (!l) continue;
    needed = rank < l->wanted; /* read first: l may be gone once its share is done */
    __atomic_sub_fetch(&spinners, 1, __ATOMIC_SEQ_CST);
    started = now_us();
    run_taken(l, share);
    __atomic_add_fetch(&spinners, 1, __ATOMIC_SEQ_CST);
    done = now_us();
    if (needed) give_up = done + spin_us(done - started);
  }
}

#if defined(_WIN32)
static DWORD WINAPI worker_main(LPVOID rank) {
  work((int)(INT_PTR)rank);
  return 0;
}
static int start_worker(int rank) {
  HANDLE thread = CreateThread(NULL, 0, worker_main, (LPVOID)(INT_PTR)rank, 0, NULL);
  if (!thread) return 0;
  CloseHandle(thread);
  return 1;
}
#else
static void *worker_main(void *rank) {
  work((int)(intptr_t)rank);
  return NULL;
}
/* The worker inherits a mask blocking every signal: none of the host's handlers runs on
   it. */
static int start_worker(int rank) {
  pthread_attr_t attributes;
  pthread_t thread;
  sigset_t all, before;
  int started;
  if (pthread_attr_init(&attributes)) return 0;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  started = pthread_create(&thread, &attributes, worker_main, (void *)(intptr_t)rank) == 0;
  pthread_sigmask(SIG_SETMASK, &before, NULL);
  pthread_attr_destroy(&attributes);
  return started;
}

/* In a child after fork(): the parent's workers are not there, and a loop the forking
   thread was not in is not either. The lock may have been held by a worker. */
static void forget_workers(void) {
  pthread_mutex_init(&pool_lock, NULL);
  claim_lock = 0;
  pthread_cond_init(&pool_wake, NULL);
  open_loops = NULL;
  shares_waiting = 0;
  workers = sleepers = spinners = 0;
  loops_running = transform_wanted = 0;
  last_loop_end_us = 0;
  recent_gap_us = 0;
}
#endif

/* Starts workers until there are `wanted` (at most POOL_MAX_WORKERS), with the pool's
   lock held. One that cannot be started is tried again at a later loop. */
static void add_workers(int wanted) {
  if (wanted > POOL_MAX_WORKERS) wanted = POOL_MAX_WORKERS;
  while (workers < wanted && start_worker(workers))
    __atomic_store_n(&workers, workers + 1, __ATOMIC_RELEASE);
}

/* ---- FFTW's entry points ---- */

/* The loop of fftw_thread_spawn_loop, for a transform that asked for `wanted` workers. */
static void run_loop(int loopmax, int nthreads, fftw_loop_function proc, void *data, int wanted) {
  pool_loop l;
  int i, wake;
  l.wanted = wanted;
  l.block_size = (loopmax + nthreads - 1) / nthreads;
  if (l.block_size < 1) l.block_size = 1;
  nthreads = (loopmax + l.block_size - 1) / l.block_size;
  l.proc = proc;
  l.data = data;
  l.loopmax = loopmax;
  if (nthreads <= 1) {
    l.block_size = loopmax;
    run_share(&l, 0);
    return;
  }
  l.offered = nthreads - 1;
  l.next = 0;
  l.unfinished = l.offered;
  take_controls(&l.controls);
  setup();

  if (__atomic_load_n(&workers, __ATOMIC_ACQUIRE) < nthreads - 1) {
    lock();
    add_workers(nthreads - 1);
    unlock();
  }
  claim();
  l.older = open_loops;
  open_loops = &l;
  __atomic_store_n(&shares_waiting, shares_waiting + l.offered, __ATOMIC_SEQ_CST);
  unclaim();
  /* Workers awake without a share take the shares first; a sleeper is woken (a system
     call, and a slow wake-up) only for a share none of them is there for. */
  wake = l.offered - __atomic_load_n(&spinners, __ATOMIC_SEQ_CST);
  if (wake > 0 && __atomic_load_n(&sleepers, __ATOMIC_SEQ_CST)) {
    lock();
    for (i = 0; i < wake && i < sleepers; ++i) wake_one();
    unlock();
  }

  run_share(&l, l.offered); /* the last block, up to loopmax */
  while (help(&l)) continue;
  /* Shares taken by others: help with nested loops meanwhile (they may be those shares'
     own), else wait, letting a thread this CPU runs go first now and then. */
  for (i = 0; __atomic_load_n(&l.unfinished, __ATOMIC_ACQUIRE); ++i) {
    if (__atomic_load_n(&shares_waiting, __ATOMIC_ACQUIRE) && help(NULL)) continue;
    cpu_relax();
    if (i % POOL_PAUSES_PER_TURN == POOL_PAUSES_PER_TURN - 1) give_way();
  }
}

/* Distributes a loop from 0 to loopmax-1 over nthreads threads, as fftw_threads.c does:
   blocks of (loopmax + nthreads - 1) / nthreads iterations, the fewest threads that
   give the same critical path, proc(d) for each block with d->thread_num its number.
   Returns when every block is done. */
void fftw_thread_spawn_loop(int loopmax, int nthreads, fftw_loop_function proc, void *data) {
  /* FFTW asks a transform's first loop for all its threads, a nested loop for a part. */
  int wanted = nthreads > 1 ? nthreads - 1 : 0, outer;
  if (nthreads < 1) nthreads = 1;
  if (__atomic_fetch_add(&loops_running, 1, __ATOMIC_SEQ_CST) == 0) {
    __atomic_store_n(&transform_wanted, wanted, __ATOMIC_RELAXED);
    loop_begins();
  } else if ((outer = __atomic_load_n(&transform_wanted, __ATOMIC_RELAXED)) > wanted) {
    wanted = outer;
  }
  run_loop(loopmax, nthreads, proc, data, wanted);
  if (__atomic_sub_fetch(&loops_running, 1, __ATOMIC_RELEASE) == 0) {
    last_loop_end_us = now_whole_us();
    if (!last_loop_end_us) last_loop_end_us = 1; /* 0: none yet */
  }
}

/* Nothing to prepare: the workers start at the first loop that needs them. */
int fftw_threads_init(void) { return 0; }
