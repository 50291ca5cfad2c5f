// With IDL_FFTW_WISDOM unset the module keeps its wisdom in c:\idl_fftw_wisdom.dat. The cases
// run in this order, each in a process of its own (see CMakeLists.txt): set but empty, the
// variable still names the file (none) and the default is not tried; then the first process
// finds no file and writes one, the next imports it, and a plan that adds wisdom replaces
// the existing file.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "minihost.h"

namespace {

namespace fs = std::filesystem;
const char default_file[] = "c:\\idl_fftw_wisdom.dat";

class DefaultWisdomFile : public ::testing::Test {
 protected:
  void SetUp() override {
    int result = 0;
    std::string error;
    ASSERT_TRUE(minihost::load_module(minihost::default_module_path(), &result, &error)) << error;
  }

  // One FFTW_MAKE_PLAN of length n; returns the wisdom text and the messages shown.
  static std::string plan(int n, std::vector<std::string> *messages) {
    auto len = minihost::make_scalar(minihost::Long, n);
    auto dir = minihost::make_scalar(minihost::Long, -1);
    auto stride = minihost::make_scalar(minihost::Long, 1);
    auto in = minihost::make_array(minihost::DComplex, {n});
    auto out = minihost::make_array(minihost::DComplex, {n});
    minihost::CallResult r = minihost::call(
        "FFTW_MAKE_PLAN", {len.get(), dir.get(), in.get(), stride.get(), out.get(), stride.get()});
    EXPECT_TRUE(r.ok()) << r.error;
    for (const minihost::Message &m : r.messages) messages->push_back(m.text);
    return r.ok() ? minihost::format_value(*r.value) : std::string();
  }

  static void unset_variable() {
    _putenv("IDL_FFTW_WISDOM=");  // removes it from the environment
    ASSERT_EQ(std::getenv("IDL_FFTW_WISDOM"), nullptr);
  }

  static std::string file_text() {
    std::ifstream in(default_file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Nothing but the wisdom file itself and its lock file is left in the directory (no
  // half-written copies).
  static void expect_no_stray_files() {
    for (const fs::directory_entry &e : fs::directory_iterator("c:\\")) {
      std::string name = e.path().filename().string();
      EXPECT_TRUE(name.rfind("idl_fftw_wisdom.dat", 0) != 0 || name == "idl_fftw_wisdom.dat" ||
                  name == "idl_fftw_wisdom.dat.lock")
          << name;
    }
  }
};

// The C runtime cannot make a variable empty, so this process gets it so from its parent.
TEST_F(DefaultWisdomFile, NotTriedWhenTheVariableIsEmpty) {
  const char *value = std::getenv("IDL_FFTW_WISDOM");
  ASSERT_TRUE(value && !*value) << "run this case with IDL_FFTW_WISDOM set to an empty value";
  std::remove(default_file);
  std::vector<std::string> messages;
  plan(4, &messages);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Can't read wisdom file.", "Couldn't write wisdom file"}));
  EXPECT_FALSE(fs::exists(default_file));
}

TEST_F(DefaultWisdomFile, FirstProcessWritesIt) {
  unset_variable();
  std::remove(default_file);
  ASSERT_FALSE(fs::exists(default_file));
  std::vector<std::string> messages;
  std::string wisdom = plan(4, &messages);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Can't read wisdom file.", "Wrote wisdom to file"}));
  ASSERT_TRUE(fs::exists(default_file));
  EXPECT_EQ(file_text(), wisdom);
  expect_no_stray_files();
}

TEST_F(DefaultWisdomFile, NextProcessImportsIt) {
  unset_variable();
  const std::string before = file_text();
  ASSERT_FALSE(before.empty());
  const fs::file_time_type stamp = fs::last_write_time(default_file);
  std::vector<std::string> messages;
  std::string wisdom = plan(4, &messages);
  EXPECT_EQ(messages, std::vector<std::string>{"Imported wisdom from file."});
  EXPECT_EQ(wisdom.size(), before.size());
  EXPECT_EQ(file_text(), before);
  EXPECT_EQ(fs::last_write_time(default_file), stamp);
}

TEST_F(DefaultWisdomFile, NewWisdomReplacesTheFile) {
  unset_variable();
  const std::string before = file_text();
  ASSERT_FALSE(before.empty());
  std::vector<std::string> messages;
  std::string wisdom = plan(6, &messages);
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Imported wisdom from file.", "Wrote wisdom to file"}));
  EXPECT_GT(wisdom.size(), before.size());
  EXPECT_EQ(file_text(), wisdom);
  expect_no_stray_files();
}

}  // namespace
