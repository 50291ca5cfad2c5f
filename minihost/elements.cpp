// Element types, element access, conversions and making values.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "elements.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "language_error.h"

namespace minihost {

// Works on a value's raw element bytes and builds conversions and new values on top of that.
// Integer elements travel through get_int and set_int, so 64-bit numbers never pass through a
// double, while put falls back to a complex double when either side is not an integer. convert
// checks its input, takes zeroed storage from make_shaped and fills it element by element. Element
// positions are not checked here, so callers must keep them below element_count.
bool is_integer(TypeCode t) { return t == Byte || t == Int || t == Long || t == Long64; }
bool is_complex(TypeCode t) { return t == Complex || t == DComplex; }

// Only the order of these numbers matters. Types outside the list, such as String and Undefined,
// rank 0, below every numeric type.
static int rank(TypeCode t) {
  switch (t) {
    case Byte: return 1;
    case Int: return 2;
    case Long: return 3;
    case Long64: return 4;
    case Float: return 5;
    case Double: return 6;
    case Complex: return 7;
    case DComplex: return 8;
    default: return 0;
  }
}

// Single-precision complex with double becomes double complex, so that no precision is
// lost.
TypeCode promote(TypeCode a, TypeCode b) {
  // Rank alone would pick Complex (7) over Double (6) and drop the double's extra digits.
  if ((a == Complex && b == Double) || (a == Double && b == Complex)) return DComplex;
  return rank(a) >= rank(b) ? a : b;
}

int64_t get_int(const Variable &v, size_t i) {
  // Elements are copied out with memcpy because the storage is a plain byte buffer, which may not
  // be read directly as a wider type.
  const unsigned char *p = v.data.data() + i * element_size(v.type());
  switch (v.type()) {
    case Byte: return *p;
    case Int: {
      int16_t x;
      std::memcpy(&x, p, sizeof x);
      return x;
    }
    case Long: {
      int32_t x;
      std::memcpy(&x, p, sizeof x);
      return x;
    }
    case Long64: {
      int64_t x;
      std::memcpy(&x, p, sizeof x);
      return x;
    }
    default: {
      double x = get_element(v, i).real();
      if (std::isnan(x)) return 0;
      // Casting a double outside the 64-bit range is undefined, so both ends are cut off first.
      // The upper constant is 2^63, one past the largest int64_t, hence >=. Inside the range the
      // cast truncates: -3.7 gives -3.
      if (x <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
      if (x >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
      return int64_t(x);
    }
  }
}

// Integer stores wrap to the element's width, as the host's integer arithmetic does.
void set_int(Variable &v, size_t i, int64_t x) {
  unsigned char *p = v.data.data() + i * element_size(v.type());
  switch (v.type()) {
    case Byte: *p = uint8_t(uint64_t(x)); break;
    case Int: {
      // Going through unsigned types makes the wrap a plain modulo: 40000 stored in an Int becomes
      // 40000 - 65536 = -25536.
      auto y = int16_t(uint16_t(uint64_t(x)));
      std::memcpy(p, &y, sizeof y);
      break;
    }
    case Long: {
      auto y = int32_t(uint32_t(uint64_t(x)));
      std::memcpy(p, &y, sizeof y);
      break;
    }
    case Long64: std::memcpy(p, &x, sizeof x); break;
    default: set_element(v, i, double(x));
  }
}

void put(Variable &dst, size_t j, const Variable &src, size_t i) {
  // A double holds 53 bits exactly, so a Long64 such as 9007199254740993 would change if it took
  // the second path.
  if (is_integer(dst.type()) && is_integer(src.type()))
    set_int(dst, j, get_int(src, i));
  else
    set_element(dst, j, get_element(src, i));
}

VarPtr element_of(const Variable &v, size_t i) {
  // Strings live in their own vector, not in data, so the byte copy below would miss them.
  if (v.type() == String) return make_string(v.strings[i]);
  VarPtr r = make_scalar(v.type(), 0);
  size_t size = element_size(v.type());
  std::memcpy(r->data.data(), v.data.data() + i * size, size);
  return r;
}

VarPtr make_shaped(TypeCode t, const std::vector<int64_t> &shape) {
  // The standard exceptions become LanguageErrors here, so callers have one kind of failure to
  // handle.
  try {
    if (shape.empty()) return make_scalar(t, 0);
    return make_array(t, shape);
  } catch (const std::invalid_argument &e) {
    fail(e.what());
  } catch (const std::bad_alloc &) {
    fail("Unable to allocate memory: to make array.");
  } catch (const std::length_error &) {  // larger than a vector can be: no room either
    fail("Unable to allocate memory: to make array.");
  }
}

VarPtr make_strings(const std::vector<std::string> &texts, const std::vector<int64_t> &shape) {
  // An empty shape means a scalar, made from the first text alone; at() throws if there is none.
  if (shape.empty()) return make_string(texts.at(0));
  VarPtr v = make_string_array(texts);
  set_shape(*v, shape);
  return v;
}

VarPtr convert(const Variable &v, TypeCode t, const std::string &routine) {
  need_defined(v, routine);
  size_t n = element_count(v);
  if (t == String) {
    if (v.type() != String)
      fail_in(routine, "Numbers cannot be converted to strings here: " + v.name + ".");
    // Even when the type is unchanged the caller gets a separate value, which it may move or
    // modify.
    return copy_value(v);
  }
  VarPtr r;
  try {
    r = make_shaped(t, dims(v));
  } catch (LanguageError &e) {
    e.routine = routine;  // no room for the copy: an error of the converting routine
    // The exception was caught by reference, so the bare throw passes on the same object with its
    // routine filled in.
    throw;
  }
  for (size_t i = 0; i < n; ++i) {
    if (v.type() == String) {
      double x;
      if (!parse_number(v.strings[i], &x))
        fail_in(routine, std::string("Type conversion error: Unable to convert given STRING to ") +
                             type_name(t) + ".");
      set_element(*r, i, x);
    } else {
      put(*r, i, v, i);
    }
  }
  return r;
}

void need_defined(const Variable &v, const std::string &routine) {
  if (v.type() == Undefined) fail_in(routine, "Variable is undefined: " + v.name + ".");
}

void need_numeric(const Variable &v, const std::string &routine) {
  // The undefined check comes first, so that an unset variable is reported as such.
  need_defined(v, routine);
  if (v.type() == String)
    fail_in(routine, "String expression not allowed in this context: " + v.name + ".");
}

int64_t scalar_int(const Variable &v, const std::string &routine) {
  need_numeric(v, routine);
  // The count decides, not the shape, so a one-element array passes too.
  if (element_count(v) != 1)
    fail_in(routine, "Expression must be a scalar in this context: " + v.name + ".");
  if (is_integer(v.type())) return get_int(v, 0);
  double x = get_element(v, 0).real();
  // Written as a negated test so that NaN, which fails both comparisons, is refused as well. The
  // bounds lie just inside the 64-bit range, which keeps the cast below defined.
  if (!(x > -9.2e18 && x < 9.2e18))
    fail_in(routine, "Value is out of range for an integer: " + v.name + ".");
  return int64_t(x);
}

}  // namespace minihost
