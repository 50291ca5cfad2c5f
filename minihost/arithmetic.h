// The minihost language's operators: + - * / and the comparisons on numbers, element by
// element in the wider of the two types (integers wrap; integer division by zero is an
// error), + and eq/ne on strings, and unary minus. A scalar combines with every element,
// two arrays over the shorter one's length.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_ARITHMETIC_H
#define MINIHOST_ARITHMETIC_H

#include <cstdint>
#include <vector>

#include "minihost.h"
#include "syntax.h"

namespace minihost {

VarPtr binary_operation(BinOp op, const Variable &a, const Variable &b);
VarPtr negate(const Variable &v);

// The shape of a combination of a and b (empty for two scalars) and its element count.
std::vector<int64_t> result_shape(const Variable &a, const Variable &b, size_t *count);

}  // namespace minihost

#endif
