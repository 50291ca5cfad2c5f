// The wisdom state of the process: read the file once, rewrite it when wisdom changes.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <stdlib.h>
#include <string.h>

#include "copies.h"
#include "host.h"
#include "memory.h"
#include "wisdom.h"

static bool wisdom_loaded = false;
char *saved_wisdom = nullptr;

static void inform(const char *text) { host_message(HOST_MSG_TEXT, HOST_MSG_INFO, text); }

// What the stream holds, screened, into the library's wisdom: every entry the screen kept.
// False when that was not all of it (damage, a cut, another version), for the caller to
// report or not. Out of memory in the library, the text goes before the failure goes on
// (fftw/boundary/memory.h); an import cut short leaves entries that a later import repeats.
static bool import_screened(FILE *f) {
  char *text;
  wisdom_screening screening = screen_wisdom(f, &text);
  wisefft_recovery recovery;
  wisefft_recovery_push(&recovery);
  if (setjmp(recovery.to)) {
    free(text);
    wisefft_recovery_resume();
  }
  bool imported = text && wisefft_running_fftw->import_wisdom_from_string(text) == FFTW_SUCCESS;
  wisefft_recovery_pop(&recovery);
  free(text);
  return imported && screening == wisdom_whole;
}

// A load that runs out of memory closes the file and is made again by the next call.
void load_wisdom_once(void) {
  if (wisdom_loaded) return;

  FILE *f = open_wisdom_file("r");
  if (!f) {
    wisdom_loaded = true;
    inform("Can't read wisdom file.");
    return;
  }
  wisefft_recovery recovery;
  wisefft_recovery_push(&recovery);
  if (setjmp(recovery.to)) {
    fclose(f);
    wisefft_recovery_resume();
  }
  // The library reads only what the screen kept, which it cannot die on; whatever was
  // dropped shows as the library's usual partial import.
  bool whole = import_screened(f);
  wisefft_recovery_pop(&recovery);
  fclose(f);
  if (!whole) inform("Bad wisdom data?");

  saved_wisdom = wisefft_running_fftw->export_wisdom_to_string();
  wisdom_loaded = true;
  inform("Imported wisdom from file.");
}

void save_wisdom_if_changed(void) {
  char *current = wisefft_running_fftw->export_wisdom_to_string();
  if (!current) return;
  if (saved_wisdom && strcmp(saved_wisdom, current) == 0) {
    wisefft_running_fftw->free(current);
    return;
  }
  // Other sessions may have written the file since it was read: under the writer lock,
  // what it holds now joins the library's wisdom (silently; the first read reported on
  // the file), so the text written keeps their entries as well as this one's.
  wisdom_rewrite w;
  bool ok = begin_wisdom_rewrite(&w);
  FILE *f = ok ? open_wisdom_rewrite_source(&w) : nullptr;
  // Out of memory in the merge, the rewrite ends unwritten: the locks released, the new
  // file removed, the file and saved_wisdom as they were.
  wisefft_recovery recovery;
  wisefft_recovery_push(&recovery);
  if (setjmp(recovery.to)) {
    if (f) fclose(f);
    if (ok) end_wisdom_rewrite(&w);
    wisefft_running_fftw->free(current);
    wisefft_recovery_resume();
  }
  char *merged = nullptr;
  if (f) {
    import_screened(f);
    merged = wisefft_running_fftw->export_wisdom_to_string();
  }
  wisefft_recovery_pop(&recovery);
  if (f) {
    fclose(f);
    if (merged) {
      wisefft_running_fftw->free(current);
      current = merged;
    }
  }
  if (saved_wisdom) wisefft_running_fftw->free(saved_wisdom);
  saved_wisdom = current;
  if (ok) ok = finish_wisdom_rewrite(&w, saved_wisdom);
  inform(ok ? "Wrote wisdom to file" : "Couldn't write wisdom file");
}

#ifdef WISEFFT_FUZZ_HOOKS
// Fuzzing replays many first loads in one process; never part of the shipped module.
void reset_wisdom_state(void) {
  wisdom_loaded = false;
  if (saved_wisdom) wisefft_running_fftw->free(saved_wisdom);
  saved_wisdom = nullptr;
}
#endif
