// What the minihost language shows on standard output: the text of print (scalars in a
// row, each array row on a line of its own, rows wrapped at 80 columns) and of help (name,
// type and value or dimensions).
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_PRINT_H
#define MINIHOST_PRINT_H

#include <string>
#include <vector>

#include "minihost.h"

namespace minihost {

std::string print_text(const std::vector<const Variable *> &values);
std::string help_line(const Variable &v);
// Writes text to standard output at once, so that it stays in order with the module's
// messages on standard error.
void show(const std::string &text);

}  // namespace minihost

#endif
