// A copy of the library's wisdom reader that reads a file entry by entry and keeps what the
// library can take.
//
// The library's importer stops at the first fault and keeps only what came before it; it
// ends the process when it adds an entry whose flags hold the internal "no vector recursion"
// bit and whose recursion kind is "vector"; and it reads numbers with int arithmetic that
// overflows (undefined behaviour) on a number beyond INT_MAX. This reader takes the
// library's steps on the same characters (blanks before every expected character, the same
// signs and digits), but where the library would stop or die, it drops that entry and reads
// on from the next one. What it hands back is the file's own header followed by every entry
// kept, closed: a text the library imports whole, so that one damaged entry costs only
// itself, and the next rewrite of the file repairs it.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <ctype.h>
#include <fftw.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "wisdom.h"

static const int no_vector_recurse_flag = 512;  // the library's FFTW_NO_VECTOR_RECURSE
static const int vector_recurse_kind = 1;       // the library's FFTW_VECTOR_RECURSE

struct wisdom_reader {
  FILE *stream;
  int next_char;  // the library's lookahead: read, not yet taken; EOF at the end
  // The header and the entries kept so far (kept bytes), then what was taken since.
  char *text;
  size_t length, kept, capacity;
  bool too_big;  // a number the library's int arithmetic overflows on
};

static void read_char(wisdom_reader *r) { r->next_char = getc(r->stream); }

// Takes the lookahead into the text and reads the next character. There is always room
// for the closing parenthesis and the NUL after the text; out of memory, the file ends.
static void take_char(wisdom_reader *r) {
  if (r->length + 3 > r->capacity) {
    size_t capacity = r->capacity ? 2 * r->capacity : 1024;
    char *text = static_cast<char *>(realloc(r->text, capacity));
    if (!text) {
      r->next_char = EOF;
      return;
    }
    r->text = text;
    r->capacity = capacity;
  }
  r->text[r->length++] = char(r->next_char);
  read_char(r);
}

static void take_blanks(wisdom_reader *r) {
  while (isspace(r->next_char)) take_char(r);
}

// The library's EXPECT: blanks, then c. NUL and the end of the file match nothing.
static bool expect(wisdom_reader *r, int c) {
  take_blanks(r);
  if (r->next_char != c) return false;
  take_char(r);
  return true;
}

static bool read_int(wisdom_reader *r, int *value) {
  unsigned sign = 1, n = 0;
  take_blanks(r);
  if (r->next_char == '-') {
    sign = unsigned(-1);
    take_char(r);
    take_blanks(r);
  }
  if (!isdigit(r->next_char)) return false;
  while (isdigit(r->next_char)) {
    unsigned digit = unsigned(r->next_char - '0');
    if (n > (unsigned(INT_MAX) - digit) / 10u) r->too_big = true;
    n = n * 10u + digit;
    take_char(r);
  }
  *value = int(sign * n);
  return true;
}

// The format token the library's export starts with: "FFTW-" and its version.
static void wisdom_format_version(char *out, size_t size) {
  char *text = fftw_export_wisdom_to_string();
  size_t i = 0;
  if (text)
    for (const char *p = text + 1; *p && *p != ' ' && *p != ')' && i + 1 < size; ++p) out[i++] = *p;
  out[i] = 0;
  fftw_free(text);
}

enum token_match { token_matches, token_differs, token_other_version };

// The version token, blanks allowed before each character as the library allows them. It
// must end where a text the library accepts can go on: with a digit more it names another
// version.
// Differing within the format name ("FFTW-") is damage, past it another version.
static token_match read_token(wisdom_reader *r, const char *version) {
  size_t name = strcspn(version, "-") + 1;
  for (size_t i = 0; version[i]; ++i)
    if (!expect(r, version[i])) return i < name ? token_differs : token_other_version;
  int c = r->next_char;
  return isspace(c) || c == '(' || c == ')' || c == EOF ? token_matches : token_other_version;
}

// An editor's UTF-8 byte-order mark before the header: not part of the text.
static void skip_byte_order_mark(wisdom_reader *r) {
  static const int mark[] = {0xEF, 0xBB, 0xBF};
  for (int b : mark) {
    if (r->next_char != b) return;
    read_char(r);
  }
}

enum entry_kind {
  entry_good,
  entry_unsafe,      // well formed, but the library would die on it or overflow: dropped
  entry_malformed,   // the library's reader would stop inside it
  entry_header,      // this library's header again: a second text joined on
  entry_other_text,  // another version's header: nothing after it is this library's
};

// One entry, from its '(' (the lookahead) on, as the library's import loop reads it.
static entry_kind read_entry(wisdom_reader *r, const char *version) {
  take_char(r);
  take_blanks(r);
  if (r->next_char == version[0]) {  // no number starts so
    token_match m = read_token(r, version);
    return m == token_matches         ? entry_header
           : m == token_other_version ? entry_other_text
                                      : entry_malformed;
  }
  int field[9];
  r->too_big = false;
  for (int &f : field)
    if (!read_int(r, &f)) return entry_malformed;
  if (!expect(r, ')')) return entry_malformed;
  if (r->too_big) return entry_unsafe;
  if ((field[1] & no_vector_recurse_flag) && field[8] == vector_recurse_kind) return entry_unsafe;
  return entry_good;
}

// After a fault: on to the next '(', left for the next entry, or past the ')' that closes
// the damaged entry, so that it is not taken for the end of the list.
static void skip_to_next_entry(wisdom_reader *r) {
  while (r->next_char != EOF && r->next_char != '(' && r->next_char != ')') read_char(r);
  if (r->next_char == ')') read_char(r);
}

// The list of entries after the header; true when it held nothing but good entries and
// its closing parenthesis ended the file (blanks aside).
static bool read_entries(wisdom_reader *r, const char *version) {
  bool whole = true;
  for (;;) {
    r->length = r->kept;  // blanks and damage since the last entry kept are dropped
    take_blanks(r);
    if (r->next_char == EOF) return false;  // cut: the list's ')' is missing
    if (r->next_char == ')') {
      // The list's end when only blanks follow; otherwise a stray ')', a '(' damaged,
      // with entries after it.
      read_char(r);
      take_blanks(r);
      if (r->next_char == EOF) return whole;
      whole = false;
      continue;
    }
    if (r->next_char != '(') {
      whole = false;
      skip_to_next_entry(r);
      continue;
    }
    switch (read_entry(r, version)) {
      case entry_good: r->kept = r->length; break;
      case entry_header:
      case entry_unsafe: whole = false; break;
      case entry_malformed:
        whole = false;
        skip_to_next_entry(r);
        break;
      case entry_other_text: return false;
    }
  }
}

wisdom_screening screen_wisdom(FILE *stream, char **text) {
  char version[64];
  wisdom_format_version(version, sizeof version);
  *text = nullptr;
  if (!version[0]) return wisdom_refused;  // out of memory: nothing to check the header by
  wisdom_reader r = {stream, 0, nullptr, 0, 0, 0, false};
  read_char(&r);
  skip_byte_order_mark(&r);
  while (isspace(r.next_char)) read_char(&r);
  bool header = r.next_char == '(';
  if (header) {
    take_char(&r);
    header = read_token(&r, version) == token_matches && r.text;
  }
  if (!header) {
    free(r.text);
    return wisdom_refused;
  }
  r.kept = r.length;
  bool whole = read_entries(&r, version);
  r.text[r.kept] = ')';
  r.text[r.kept + 1] = 0;
  *text = r.text;
  return whole ? wisdom_whole : wisdom_damaged;
}
