// The text of print and help.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "print.h"

#include <cstdio>

#include "elements.h"

namespace minihost {

// Formats values for output and writes the finished text. print_text() collects items in a pending
// line that moves to the output when the next item would pass 80 columns or an array row ends. An
// array continues the line that scalars before it began, so 1 and [2, 3] give "1 2 3".
std::string print_text(const std::vector<const Variable *> &values) {
  std::string out, line;
  auto add = [&](const std::string &item) {
    if (!line.empty() && line.size() + 1 + item.size() > 80) {
      out += line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += item;
  };
  for (const Variable *v : values) {
    if (!v->is_array()) {
      add(format_value(*v));
      continue;
    }
    size_t n = element_count(*v), row = size_t(v->desc.dim[0]);
    for (size_t i = 0; i < n; ++i) {
      if (i && i % row == 0) {
        out += line + "\n";
        line.clear();
      }
      add(format_value(*element_of(*v, i)));
    }
    out += line + "\n";
    line.clear();
  }
  // With no values this still yields one newline; after an array it adds no blank line.
  if (!line.empty() || out.empty()) out += line + "\n";
  return out;
}

std::string help_line(const Variable &v) {
  std::string desc;
  if (v.type() == Undefined) {
    desc = "<Undefined>";
  } else if (v.is_array()) {
    desc = "Array[";
    // "Array[" has 6 characters, so the comma is added from the second dimension on.
    for (int64_t d : dims(v)) desc += (desc.size() > 6 ? ", " : "") + std::to_string(d);
    desc += "]";
  } else if (v.type() == String) {
    std::string s = v.strings[0];
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    desc = "'" + s + "'";
  } else {
    desc = format_value(v);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-15s %-9s = ", v.name.c_str(), type_name(v.type()));
  return buf + desc + "\n";
}

void show(const std::string &text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace minihost
