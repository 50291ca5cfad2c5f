// Child processes of a test: this test program running one of its disabled cases, started
// together through a barrier, talking back through their standard output, killed at will.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_TESTS_PROCESSES_H
#define WISEFFT_TESTS_PROCESSES_H

#include <memory>
#include <string>

// A pipe every child reads as its standard input. Children wait in wait_for_start()
// until release() closes the one writing end: all of them go at once.
class StartBarrier {
 public:
  StartBarrier();
  ~StartBarrier();
  StartBarrier(const StartBarrier &) = delete;
  StartBarrier &operator=(const StartBarrier &) = delete;
  void release();
  struct Ends;
  std::unique_ptr<Ends> ends;
};

class Child {
 public:
  // Runs the disabled case `name` of this program with the environment of this process,
  // its standard input from the barrier; where given (POSIX, as root), as the user and
  // group `user`, with no other groups.
  Child(const std::string &name, StartBarrier &barrier, long user = -1);
  ~Child();  // kills the child if it is still running
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // Reads the child's output until a line equal to `line`; false if it ended first.
  bool wait_for_line(const std::string &line);
  void kill();
  int wait();                  // reads the rest of the output; the exit status
  std::string output() const;  // all read so far
  long id() const;

  struct Handles;

 private:
  bool read_some();
  std::unique_ptr<Handles> h;
  std::string out;
  size_t scanned = 0;
  bool ended = false;
};

// In a child: tell the parent a line, and wait for the barrier.
void tell_parent(const std::string &line);
void wait_for_start();

#endif
