// minihost's state during one routine call, shared by the operations and the caller.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_CALL_STATE_H
#define MINIHOST_CALL_STATE_H

#include <csetjmp>

#include "minihost.h"

namespace minihost::detail {

struct CallState {
  bool active = false;
  const char *routine = "";      // upper-case name of the routine being called, from its table
  std::vector<host_var *> argv;  // the call's argument records, kept to spare an allocation
  std::jmp_buf jump;             // where an error takes control back to
  std::vector<Variable *> temporaries;
  std::vector<Message> messages;
  std::string error;
};
extern CallState call_state;
extern bool echo;

Variable *new_temporary();
// set_shape without a vector of dimensions, for the routines' own temporaries.
void set_shape(Variable &v, const int64_t *dims, size_t n_dims);
// Hands over the element storage of a released value of exactly `bytes` bytes, holding
// whatever it held; false when there is none.
bool take_spare(size_t bytes, std::vector<unsigned char> &to);
void show(int action, const char *text);
// Ends the call with an error. Callers hold nothing that needs destroying: this jumps
// over their frames.
[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace minihost::detail

#endif
