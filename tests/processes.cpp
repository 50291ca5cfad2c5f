// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "processes.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// Runs this test program again as a child for one named case, with pipes as its standard input and
// output, once for Windows and once for POSIX. Lines from tell_parent() gather in the parent's
// buffer, where wait_for_line() looks for them; wait_for_start() blocks until release() closes the
// barrier's writing end. Both pipes signal by end of file, which comes only when no process holds
// the writing end any more.
extern char **environ;
#endif

// Without the second argument gtest would skip the named case, since it is disabled.
static std::vector<std::string> child_arguments(const std::string &name) {
  return {test_program_path(), "--gtest_also_run_disabled_tests", "--gtest_filter=" + name};
}

void tell_parent(const std::string &line) {
  std::cout << line << std::endl;  // endl: the parent waits for it now
}

#if defined(_WIN32)

struct StartBarrier::Ends {
  HANDLE read = nullptr, write = nullptr;
};

StartBarrier::StartBarrier() : ends(new Ends) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
  if (!CreatePipe(&ends->read, &ends->write, &sa, 0)) throw std::runtime_error("CreatePipe");
  // Only the reading end is inheritable: a child holding the writing end would keep the barrier
  // shut after release().
  SetHandleInformation(ends->read, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

void StartBarrier::release() {
  if (ends->write) CloseHandle(ends->write);
  // Cleared so that a second release(), such as the destructor's, does nothing.
  ends->write = nullptr;
}

StartBarrier::~StartBarrier() {
  release();
  CloseHandle(ends->read);
}

struct Child::Handles {
  HANDLE process = nullptr, output = nullptr;
  DWORD id = 0;
};

Child::Child(const std::string &name, StartBarrier &barrier, long user) : h(new Handles) {
  if (user >= 0) throw std::runtime_error("no other users' children on Windows");
  std::string command;
  for (const std::string &a : child_arguments(name)) command += "\"" + a + "\" ";
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, FALSE};
  HANDLE child_end;
  if (!CreatePipe(&h->output, &child_end, &sa, 0)) throw std::runtime_error("CreatePipe");
  // Only this child gets this pipe's writing end, so its output ends when it does.
  SetHandleInformation(child_end, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = barrier.ends->read;
  si.hStdOutput = child_end;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi;
  BOOL ok =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // The parent's own copy must go, or reading the output would never reach its end.
  CloseHandle(child_end);
  if (!ok) throw std::runtime_error("CreateProcess " + command);
  CloseHandle(pi.hThread);
  h->process = pi.hProcess;
  h->id = pi.dwProcessId;
}

bool Child::read_some() {
  char buf[4096];
  DWORD n = 0;
  if (!ReadFile(h->output, buf, sizeof buf, &n, nullptr) || n == 0) return false;
  out.append(buf, n);
  return true;
}

void Child::kill() { TerminateProcess(h->process, 9); }

// Drains the output before waiting for the process: a child blocked on a full pipe would never
// exit.
int Child::wait() {
  while (read_some()) {
  }
  WaitForSingleObject(h->process, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(h->process, &status);
  ended = true;
  return int(status);
}

long Child::id() const { return long(h->id); }

Child::~Child() {
  if (!ended) {
    kill();
    wait();
  }
  CloseHandle(h->output);
  CloseHandle(h->process);
}

void wait_for_start() {
  char buf[64];
  DWORD n;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, nullptr) && n > 0) {
  }
}

#else

struct StartBarrier::Ends {
  int read = -1, write = -1;
};

StartBarrier::StartBarrier() : ends(new Ends) {
  int fds[2];
  // Close-on-exec keeps both ends out of the children; the copy that dup2 makes as descriptor 0
  // lacks the flag and survives exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  ends->read = fds[0];
  ends->write = fds[1];
}

void StartBarrier::release() {
  if (ends->write >= 0) close(ends->write);
  ends->write = -1;
}

StartBarrier::~StartBarrier() {
  release();
  close(ends->read);
}

struct Child::Handles {
  pid_t pid = -1;
  int output = -1;
};

// posix_spawn cannot change the user: fork, then nothing but system calls until exec.
static pid_t spawn_as(uid_t user, int input, int output, char *const argv[]) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Groups are changed before the user, because after setuid() the process no longer has the right
  // to change them.
  if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || setgroups(0, nullptr) != 0 ||
      setgid(gid_t(user)) != 0 || setuid(user) != 0)
    _exit(126);
  // Reaching the next line means exec failed. _exit() leaves the stdio buffers copied from the
  // parent unflushed, and the parent sees 127, or 126 from the steps above.
  execve(argv[0], argv, environ);
  _exit(127);
}

Child::Child(const std::string &name, StartBarrier &barrier, long user) : h(new Handles) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> args = child_arguments(name);
  std::vector<char *> argv;
  // The pointers refer into args, which must stay unchanged until the child has been started.
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  if (user >= 0) {
    h->pid = spawn_as(uid_t(user), barrier.ends->read, fds[1], argv.data());
    close(fds[1]);
    h->output = fds[0];
    if (h->pid < 0) throw std::runtime_error("fork");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, barrier.ends->read, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  int error = posix_spawn(&h->pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  h->output = fds[0];
  if (error != 0) throw std::runtime_error("posix_spawn " + args[0]);
}

bool Child::read_some() {
  char buf[4096];
  ssize_t n;
  do n = read(h->output, buf, sizeof buf);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  out.append(buf, size_t(n));
  return true;
}

void Child::kill() { ::kill(h->pid, SIGKILL); }

int Child::wait() {
  // Output first, as a child stuck writing to a full pipe would never end.
  while (read_some()) {
  }
  int status = 0;
  while (waitpid(h->pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended = true;
  // A death by signal is reported as the shell does: after kill(), SIGKILL is 9 and the result
  // 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long Child::id() const { return long(h->pid); }

Child::~Child() {
  if (!ended) {
    // The wait after the kill also reaps the child, so no zombie is left.
    kill();
    wait();
  }
  close(h->output);
}

void wait_for_start() {
  char buf[64];
  ssize_t n;
  // Bytes that arrive are discarded; only end of file, or an error other than an interruption,
  // ends the wait.
  do n = read(0, buf, sizeof buf);
  while (n > 0 || (n < 0 && errno == EINTR));
}

#endif

// Lines before the match are used up too, so successive calls must ask for lines in the order the
// child writes them. With "a\nb\n" read, asking for "a" moves scanned to 2 and the next call
// starts at "b". An incomplete last line stays unscanned until its newline arrives, and never
// matches if the output ends first.
bool Child::wait_for_line(const std::string &line) {
  for (;;) {
    for (size_t end; (end = out.find('\n', scanned)) != std::string::npos; scanned = end + 1) {
      std::string got = out.substr(scanned, end - scanned);
      // Windows text mode writes "\r\n" for a newline.
      if (!got.empty() && got.back() == '\r') got.pop_back();
      if (got == line) {
        scanned = end + 1;
        return true;
      }
    }
    if (!read_some()) return false;
  }
}

std::string Child::output() const { return out; }
