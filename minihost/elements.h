// Element types and values as the minihost language sees them: which types are integer
// or complex, the wider of two types, reading and writing one element with integer
// wrapping, converting a value to another type, and making values of a given shape.
// Failures are LanguageErrors, in the caller's routine when one is named.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_ELEMENTS_H
#define MINIHOST_ELEMENTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "minihost.h"

namespace minihost {

bool is_integer(TypeCode t);
bool is_complex(TypeCode t);
// The wider of two numeric types: byte < int < long < long64 < float < double < complex <
// dcomplex, with complex and double giving dcomplex.
TypeCode promote(TypeCode a, TypeCode b);

// Element i as an integer (floating values truncate, saturating at the 64-bit range).
int64_t get_int(const Variable &v, size_t i);
// Stores x into element i, wrapping to an integer element's width.
void set_int(Variable &v, size_t i, int64_t x);
// Element i of src into element j of dst, converted to dst's type.
void put(Variable &dst, size_t j, const Variable &src, size_t i);
// Element i as a scalar value of the same type.
VarPtr element_of(const Variable &v, size_t i);

// A zeroed value: a scalar for an empty shape, else an array of those dimensions.
VarPtr make_shaped(TypeCode t, const std::vector<int64_t> &shape);
VarPtr make_strings(const std::vector<std::string> &texts, const std::vector<int64_t> &shape);
// v converted to type t, same shape; strings are parsed as numbers.
VarPtr convert(const Variable &v, TypeCode t, const std::string &routine = "");

void need_defined(const Variable &v, const std::string &routine = "");
void need_numeric(const Variable &v, const std::string &routine);
// A numeric scalar as an integer.
int64_t scalar_int(const Variable &v, const std::string &routine);

}  // namespace minihost

#endif
