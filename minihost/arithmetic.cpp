// Operators on values, element by element.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "arithmetic.h"

#include <complex>

#include "elements.h"
#include "language_error.h"

namespace minihost {

// Applies the language's operators to scalars and arrays and returns each result as a new value,
// leaving both operands unchanged. Both operands must be defined; a string on either side then
// leads to a separate string path, while numbers are promoted to one common type that selects
// 64-bit integer or complex double arithmetic. Both paths take their element count and dimensions
// from result_shape and read a scalar operand at index 0 for each element. Negation is a
// subtraction from zero, so it follows the same path.
std::vector<int64_t> result_shape(const Variable &a, const Variable &b, size_t *count) {
  bool aa = a.is_array(), ba = b.is_array();
  if (!aa && !ba) {
    *count = 1;
    return {};
  }
  // Two arrays combine over the shorter one's elements, as in the host.
  const Variable &s = (aa && ba) ? (element_count(b) < element_count(a) ? b : a) : (aa ? a : b);
  *count = element_count(s);
  // On equal counts a's dimensions win: a 2 by 3 array plus a 6-element vector gives 2 by 3.
  return dims(s);
}

static VarPtr string_op(BinOp op, const Variable &a, const Variable &b) {
  if (a.type() != String || b.type() != String)
    fail("Strings combine only with strings here: " + (a.type() == String ? b.name : a.name) + ".");
  if (op != BinOp::Add && op != BinOp::Eq && op != BinOp::Ne)
    fail("Operation illegal with strings.");
  size_t n;
  std::vector<int64_t> shape = result_shape(a, b, &n);
  std::vector<std::string> texts;
  // A null flags also marks concatenation, whose texts become the result at the end.
  VarPtr flags = op == BinOp::Add ? nullptr : make_shaped(Byte, shape);
  for (size_t i = 0; i < n; ++i) {
    const std::string &x = a.strings[a.is_array() ? i : 0], &y = b.strings[b.is_array() ? i : 0];
    if (op == BinOp::Add)
      texts.push_back(x + y);
    else
      set_int(*flags, i, (x == y) == (op == BinOp::Eq));
  }
  return flags ? std::move(flags) : make_strings(texts, shape);
}

VarPtr binary_operation(BinOp op, const Variable &a, const Variable &b) {
  need_defined(a);
  need_defined(b);
  if (a.type() == String || b.type() == String) return string_op(op, a, b);
  TypeCode t = promote(a.type(), b.type());
  // Relies on BinOp listing the comparisons from Eq onward, after the arithmetic operators.
  bool relational = op >= BinOp::Eq;
  if (relational && op != BinOp::Eq && op != BinOp::Ne && is_complex(t))
    fail("Illegal comparison of complex values.");
  size_t n;
  std::vector<int64_t> shape = result_shape(a, b, &n);
  VarPtr r = make_shaped(relational ? Byte : t, shape);
  for (size_t i = 0; i < n; ++i) {
    size_t ia = a.is_array() ? i : 0, ib = b.is_array() ? i : 0;
    if (is_integer(t)) {
      int64_t x = get_int(a, ia), y = get_int(b, ib), z = 0;
      switch (op) {
        // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined.
        case BinOp::Add: z = int64_t(uint64_t(x) + uint64_t(y)); break;
        case BinOp::Sub: z = int64_t(uint64_t(x) - uint64_t(y)); break;
        case BinOp::Mul: z = int64_t(uint64_t(x) * uint64_t(y)); break;
        case BinOp::Div:
          if (y == 0) fail("Program caused arithmetic error: Integer divide by 0");
          // The most negative 64-bit value divided by -1 has no signed result, so this case
          // negates in unsigned arithmetic.
          z = (y == -1) ? int64_t(0 - uint64_t(x)) : x / y;
          break;
        case BinOp::Eq: z = x == y; break;
        case BinOp::Ne: z = x != y; break;
        case BinOp::Lt: z = x < y; break;
        case BinOp::Le: z = x <= y; break;
        case BinOp::Gt: z = x > y; break;
        case BinOp::Ge: z = x >= y; break;
      }
      set_int(*r, i, z);
      continue;
    }
    std::complex<double> x = get_element(a, ia), y = get_element(b, ib), z;
    // Single-precision operands compare as the host sees them: rounded to float.
    if (t == Float || t == Complex) {
      // When the common type is Float, integer 16777217 becomes 16777216 here and equals a float
      // 16777216.
      x = {float(x.real()), float(x.imag())};
      y = {float(y.real()), float(y.imag())};
    }
    switch (op) {
      case BinOp::Add: z = x + y; break;
      case BinOp::Sub: z = x - y; break;
      case BinOp::Mul: z = x * y; break;
      case BinOp::Div: z = x / y; break;
      case BinOp::Eq: z = x == y; break;
      case BinOp::Ne: z = x != y; break;
      // Ordering can look at real parts alone because complex types were refused above.
      case BinOp::Lt: z = x.real() < y.real(); break;
      case BinOp::Le: z = x.real() <= y.real(); break;
      case BinOp::Gt: z = x.real() > y.real(); break;
      case BinOp::Ge: z = x.real() >= y.real(); break;
    }
    set_element(*r, i, z);
  }
  return r;
}

VarPtr negate(const Variable &v) {
  need_defined(v);
  if (v.type() == String) fail("Operation illegal with strings.");
  // A zero of v's own type keeps that type through promotion, and being a scalar it leaves v's
  // shape.
  VarPtr zero = make_scalar(v.type(), 0);
  return binary_operation(BinOp::Sub, *zero, v);
}

}  // namespace minihost
