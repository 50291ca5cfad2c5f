// The host's module description file (wisefft.dlm, beside the module) must announce exactly
// the routines the module registers when it is loaded, with the same argument counts.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "minihost.h"

namespace {

// Turns the description file and the host's registrations into the same kind of record, sorts both
// lists and compares them whole. The test derives the file's path from the module's own, reads it,
// then loads the module and flattens what it registered. Problems met while parsing are recorded
// without stopping the test, so the comparison still runs.
struct Routine {
  std::string kind;  // FUNCTION or PROCEDURE
  std::string name;
  int min_args, max_args;
  bool operator<(const Routine &o) const {
    return std::tie(kind, name, min_args, max_args) <
           std::tie(o.kind, o.name, o.min_args, o.max_args);
  }
  bool operator==(const Routine &o) const {
    return std::tie(kind, name, min_args, max_args) ==
           std::tie(o.kind, o.name, o.min_args, o.max_args);
  }
};

// gtest prints the elements of both lists with this when the comparison fails.
std::ostream &operator<<(std::ostream &os, const Routine &r) {
  return os << r.kind << ' ' << r.name << ' ' << r.min_args << ' ' << r.max_args;
}

std::string upper(std::string s) {
  // toupper() is undefined for negative values, which a plain char may hold, hence the cast.
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Description {
  std::string module;
  std::vector<Routine> routines;
};

Description read_description(const std::string &path) {
  Description d;
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot open " << path;
  std::string line;
  // Lines that start with another word, and blank ones, are passed over.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "MODULE") {
      words >> d.module;
    } else if (key == "FUNCTION" || key == "PROCEDURE") {
      Routine r{key, "", -1, -1};
      words >> r.name >> r.min_args >> r.max_args;
      EXPECT_TRUE(words) << "malformed line: " << line;
      d.routines.push_back(r);
    }
  }
  std::sort(d.routines.begin(), d.routines.end());
  return d;
}

TEST(ModuleDescription, AgreesWithTheRoutineTable) {
  const std::string module = minihost::default_module_path();
  const size_t dot = module.find_last_of('.');
  const size_t slash = module.find_last_of("\\/");
  // For "b/wisefft.dll" slash is 1 and dot 9, so this takes 7 characters from 2: "wisefft".
  // Without a slash, npos + 1 wraps to 0 and the name starts at the beginning.
  const std::string base = module.substr(slash + 1, dot - slash - 1);
  Description dlm = read_description(module.substr(0, dot) + ".dlm");

  int result = 0;
  std::string error;
  ASSERT_TRUE(minihost::load_module(module, &result, &error)) << error;
  std::vector<Routine> registered;
  for (const minihost::Registration &r : minihost::registrations())
    for (int i = 0; i < r.count; ++i)
      registered.push_back({r.is_function ? "FUNCTION" : "PROCEDURE", r.defs[i].name,
                            r.defs[i].min_args, r.defs[i].max_args});
  // Registration order doesn't matter, but a routine listed twice on one side only still fails.
  std::sort(registered.begin(), registered.end());

  EXPECT_EQ(dlm.module, upper(base));
  // Two empty lists would compare equal, so an empty table must fail here.
  EXPECT_FALSE(registered.empty());
  EXPECT_EQ(dlm.routines, registered);
}

}  // namespace
