// A copy of the library's wisdom reader that finds the entries it would die on.
//
// The library's importer ends the process when it adds an entry whose flags hold the
// internal "no vector recursion" bit and whose recursion kind is "vector", and it reads
// numbers with int arithmetic that overflows (undefined behaviour) on a number beyond
// INT_MAX. This reader takes the same steps on the same characters (blanks before every
// expected character, NUL and end of file as errors) so that it agrees with the library
// on every input, and remembers where the first entry of either kind starts.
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
  char *bytes;
  size_t length, capacity;
  int next_char;
  bool failed;
  bool too_big;  // a number the library's int arithmetic overflows on
};

static bool keep_byte(wisdom_reader *r, int c) {
  if (r->length == r->capacity) {
    size_t capacity = r->capacity ? 2 * r->capacity : 1024;
    char *bytes = static_cast<char *>(realloc(r->bytes, capacity));
    if (!bytes) return false;
    r->bytes = bytes;
    r->capacity = capacity;
  }
  r->bytes[r->length++] = char(c);
  return true;
}

static void read_char(wisdom_reader *r) {
  int c = getc(r->stream);
  if (c != EOF && !keep_byte(r, c)) c = EOF;  // out of memory: the text ends here
  r->next_char = c;
  if (c == 0 || c == EOF) r->failed = true;
}

static void eat_blanks(wisdom_reader *r) {
  while (isspace(r->next_char)) read_char(r);
}

static int read_int(wisdom_reader *r) {
  unsigned sign = 1, n = 0;
  eat_blanks(r);
  if (r->next_char == '-') {
    sign = unsigned(-1);
    read_char(r);
    eat_blanks(r);
  }
  if (!isdigit(r->next_char)) {
    r->failed = true;
    return 0;
  }
  while (isdigit(r->next_char)) {
    unsigned digit = unsigned(r->next_char - '0');
    if (n > (unsigned(INT_MAX) - digit) / 10u) r->too_big = true;
    n = n * 10u + digit;
    read_char(r);
  }
  return int(sign * n);
}

static bool expect(wisdom_reader *r, int c) {
  eat_blanks(r);
  if (r->failed || r->next_char != c) return false;
  read_char(r);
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

// Reads the text; returns the offset of the first fatal entry, or the length read.
static size_t safe_length(wisdom_reader *r) {
  char version[64];
  wisdom_format_version(version, sizeof version);
  read_char(r);
  eat_blanks(r);
  if (!expect(r, '(')) return r->length;
  eat_blanks(r);
  for (const char *s = version; *s; ++s)
    if (!expect(r, *s)) return r->length;
  eat_blanks(r);

  while (r->next_char != ')') {
    size_t entry_start = r->length - 1;  // where next_char, the entry's '(', was read
    if (!expect(r, '(')) return r->length;
    int field[9];
    for (int &f : field) {
      f = read_int(r);
      if (r->too_big) return entry_start;
      if (r->failed) return r->length;
    }
    eat_blanks(r);
    if (!expect(r, ')')) return r->length;
    if ((field[1] & no_vector_recurse_flag) && field[8] == vector_recurse_kind) return entry_start;
    eat_blanks(r);
  }
  return r->length;
}

size_t screen_wisdom(FILE *stream, char **bytes) {
  wisdom_reader r = {stream, nullptr, 0, 0, 0, false, false};
  size_t length = safe_length(&r);
  *bytes = r.bytes;
  return length;
}
