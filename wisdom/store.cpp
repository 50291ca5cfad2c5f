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
// The library's counts of changes to its wisdom when saved_wisdom was exported.
static unsigned long saved_added, saved_altered;
// Whether saved_wisdom is what the first read imported, the whole file, not written since.
// The library lists a file's entries in the opposite order, so the file is then
// saved_wisdom with its entries the other way round.
static bool saved_as_read = false;

static void export_saved_wisdom(char *text) {
  saved_wisdom = text;
  wisefft_running_fftw->wisdom_changes(&saved_added, &saved_altered);
}

// The library's wisdom text now. Where it has only grown since saved_wisdom, only the new
// entries are written, the rest is saved_wisdom's.
static char *export_wisdom(void) {
  unsigned long added, altered;
  wisefft_running_fftw->wisdom_changes(&added, &altered);
  if (saved_wisdom && altered == saved_altered)
    return wisefft_running_fftw->export_wisdom_grown(saved_wisdom, added - saved_added);
  return wisefft_running_fftw->export_wisdom_to_string();
}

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

  export_saved_wisdom(wisefft_running_fftw->export_wisdom_to_string());
  saved_as_read = whole && saved_wisdom;
  wisdom_loaded = true;
  inform("Imported wisdom from file.");
}

// Whether the stream holds text and nothing more; the stream is back at its start.
static bool holds_text(FILE *f, const char *text) {
  size_t length = strlen(text), at = 0;
  char buffer[8192];
  bool same = true;
  for (size_t got; same && (got = fread(buffer, 1, sizeof buffer, f)) > 0; at += got)
    same = got <= length - at && memcmp(buffer, text + at, got) == 0;
  same = same && at == length && !ferror(f);
  rewind(f);
  return same;
}

static bool starts_entry(const char *p) { return p[0] == ' ' && p[1] == '('; }

// Whether the stream holds text with its entries in the opposite order (a library text:
// a header, entries " (...)" without parentheses inside, ')'); the stream is back at its
// start. False, not knowing, out of memory.
static bool holds_reversed(FILE *f, const char *text) {
  size_t length = strlen(text);
  const char *entries = text;
  while (*entries && !starts_entry(entries)) ++entries;
  char *reversed = static_cast<char *>(malloc(length + 1));
  if (!reversed || !*entries || text[length - 1] != ')') {
    free(reversed);
    return false;
  }
  size_t at = size_t(entries - text);
  memcpy(reversed, text, at);
  for (const char *end = text + length - 1; end > entries;) {
    const char *start = end - 1;
    while (start > entries && !starts_entry(start)) --start;
    memcpy(reversed + at, start, size_t(end - start));
    at += size_t(end - start);
    end = start;
  }
  reversed[at++] = ')';
  reversed[at] = 0;
  bool same = holds_text(f, reversed);
  free(reversed);
  return same;
}

// What has changed since saved_wisdom was exported, told by the library's counts: nothing
// (the text is saved_wisdom's), an entry added (the text differs: entries are never
// dropped but by forgetting, which counts as altered), or maybe something (an entry given
// other wisdom, which may be what it had).
enum wisdom_change { wisdom_unchanged, wisdom_grown, wisdom_maybe_changed };

static wisdom_change change_since_saved(void) {
  unsigned long added, altered;
  wisefft_running_fftw->wisdom_changes(&added, &altered);
  if (!saved_wisdom) return wisdom_grown;
  if (altered != saved_altered) return wisdom_maybe_changed;
  return added != saved_added ? wisdom_grown : wisdom_unchanged;
}

void save_wisdom_if_changed(void) {
  wisdom_change change = change_since_saved();
  if (change == wisdom_unchanged) return;
  // Only where the counts cannot tell is the text exported to be compared.
  char *volatile current = nullptr;
  if (change == wisdom_maybe_changed) {
    current = export_wisdom();
    if (!current) return;
    if (strcmp(saved_wisdom, current) == 0) {
      wisefft_running_fftw->free(current);
      export_saved_wisdom(saved_wisdom);  // the same text, at the counts of now
      return;
    }
  }
  // Other sessions may have written the file since it was read: under the writer lock,
  // what it holds now joins the library's wisdom (silently; the first read reported on
  // the file), so the text written keeps their entries as well as this one's. A file
  // that holds saved_wisdom, or still what the first read found, with no entry given
  // other wisdom since, adds nothing: it is not read again.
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
    if (current) wisefft_running_fftw->free(current);
    wisefft_recovery_resume();
  }
  bool known = f && change == wisdom_grown && saved_wisdom &&
               (holds_text(f, saved_wisdom) || (saved_as_read && holds_reversed(f, saved_wisdom)));
  if (f && !known) {
    import_screened(f);
    // An entry this session gave other wisdom keeps it: the file's older one, just read
    // over it, gives way again.
    if (current) wisefft_running_fftw->import_wisdom_from_string(current);
    char *merged = export_wisdom();
    if (merged) {
      if (current) wisefft_running_fftw->free(current);
      current = merged;
    }
  }
  if (!current) current = export_wisdom();
  wisefft_recovery_pop(&recovery);
  if (f) fclose(f);
  if (!current) {
    if (ok) end_wisdom_rewrite(&w);
    return;
  }
  if (saved_wisdom) wisefft_running_fftw->free(saved_wisdom);
  export_saved_wisdom(current);
  saved_as_read = false;
  if (ok) ok = finish_wisdom_rewrite(&w, saved_wisdom);
  inform(ok ? "Wrote wisdom to file" : "Couldn't write wisdom file");
}

#ifdef WISEFFT_FUZZ_HOOKS
// Fuzzing replays many first loads in one process; never part of the shipped module.
void reset_wisdom_state(void) {
  wisdom_loaded = false;
  saved_as_read = false;
  if (saved_wisdom) wisefft_running_fftw->free(saved_wisdom);
  saved_wisdom = nullptr;
}
#endif
