// Failing a host call that ran out of memory in the library.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "out_of_memory.h"

#include <stdio.h>
#include <stdlib.h>

#include "copies.h"
#include "host.h"
#include "kept_plans.h"
#include "memory.h"

void install_memory_hooks(void) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  wisefft_release_memory = release_unused_kept_plan;
  install_fftw_memory_hooks(wisefft_running_fftw);
}

// The jump ended the routine's own point, the outermost: nothing of the library's is
// left to the host's jump.
void fail_library_call(const char *need) {
  char text[300];
  snprintf(text, sizeof text, "FFTW: %s", wisefft_fftw_error_text());
  host_message(HOST_MSG_TEXT, HOST_MSG_ERROR,
               wisefft_recovery_reason() == wisefft_library_error ? text : need);
  abort();  // the host's error never returns
}
