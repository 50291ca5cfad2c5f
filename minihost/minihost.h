// minihost: a small stand-in for the host, enough to load the module and call it.
//
// It implements the eleven host operations (operations.cpp), keeps values in the host's
// record layout (values.cpp), loads a module and routes calls through the routine table
// it registers (calls.cpp). Tests and the minihost program drive it through this header;
// the library also holds the language (interpreter.h), which the program runs.
//
// Type codes (the host's numbering): 0 undefined, 1 byte, 2 16-bit int, 3 32-bit int,
// 4 float, 5 double, 6 complex float, 7 string, 9 double complex, 14 64-bit int.
//
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef MINIHOST_H
#define MINIHOST_H

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host.h"

namespace minihost {

enum TypeCode : uint8_t {
  Undefined = 0,
  Byte = 1,
  Int = 2,
  Long = 3,
  Float = 4,
  Double = 5,
  Complex = 6,
  String = 7,
  DComplex = 9,
  Long64 = 14,
};

// One host value. The record comes first, so the host_var* the module holds is the
// address of its Variable.
struct Variable {
  host_var rec{};                     // type code and flags live here, nowhere else
  host_array desc{};                  // rec.value.arr points here when an array
  std::vector<unsigned char> data;    // numeric elements, exactly as many bytes as needed
  std::vector<std::string> strings;   // string elements
  std::string name = "<Expression>";  // for messages: the variable's name, or this
  bool temporary = false;

  ~Variable();  // large element storage is kept for the next temporary of its size
  // Records come from a short list of those released, as a host keeps a table of
  // temporaries, rather than from the allocator at every call.
  static void *operator new(size_t bytes);
  static void operator delete(void *p, size_t bytes) noexcept;
  TypeCode type() const { return TypeCode(rec.type); }
  bool is_array() const { return (rec.flags & HOST_FLAG_ARRAY) != 0; }
};

using VarPtr = std::unique_ptr<Variable>;

Variable *from_record(host_var *v);
size_t element_size(TypeCode t);  // 0 for undefined and string
const char *type_name(TypeCode t);
bool is_numeric(TypeCode t);

// Making values. Arrays have 1 to 8 dimensions, each at least 1, and start zeroed.
VarPtr make_undefined(const std::string &name = "<Undefined>");
VarPtr make_scalar(TypeCode t, std::complex<double> value);
VarPtr make_string(const std::string &text);
VarPtr make_array(TypeCode t, const std::vector<int64_t> &dims);
VarPtr make_string_array(const std::vector<std::string> &texts);
VarPtr copy_value(const Variable &v);
// Makes v an array of these dimensions; its elements must already be sized to match.
void set_shape(Variable &v, const std::vector<int64_t> &dims);
void assign(Variable &to, const Variable &from);  // keeps to's name

// Reading and writing elements of numeric values (a scalar is one element).
size_t element_count(const Variable &v);
std::vector<int64_t> dims(const Variable &v);
std::complex<double> get_element(const Variable &v, size_t i);
void set_element(Variable &v, size_t i, std::complex<double> value);
// Parses a whole string as a number the way the host converts strings; false if not one.
bool parse_number(const std::string &text, double *value);

// Readable text of a value: numbers, "(re, im)" for complex, strings as they are.
std::string format_value(const Variable &v);

// Loading a module: opens the library, calls its IDL_Load, returns that call's result.
// On failure returns false and sets *error.
bool load_module(const std::string &path, int *load_result, std::string *error);
std::string default_module_path();  // the module built beside this program

// What the module registered.
struct Registration {
  const host_routine_def *defs;
  int is_function;
  int count;
};
const std::vector<Registration> &registrations();
void set_register_result(int result);  // what host_register_functions answers (default 1)
const host_routine_def *find_routine(const std::string &name);  // case-insensitive
std::string upper_case(std::string name);                       // names as the host keeps them

// One routine call. Messages shown during it are kept in order.
struct Message {
  int action;
  std::string text;
};
struct CallResult {
  VarPtr value;                   // null when the call ended with an error
  std::string error;              // the error text, empty when the call returned
  std::vector<Message> messages;  // informational messages, in order
  bool ok() const { return value != nullptr; }
};
// Arguments are passed by reference: the routine may write into them, as into the host's.
CallResult call(const std::string &name, const std::vector<Variable *> &args);

// How host_to_dcomplex fills the imaginary parts of its copy of real (not complex) values:
// with zeros, as the host does (the default), or not at all, as a careless interpreter's
// conversion does, so that they hold the pattern of an array made uninitialised.
enum class RealToDComplex { ZeroImaginary, LeaveImaginaryUnset };
void set_real_to_dcomplex(RealToDComplex how);

// When set, messages and errors are also shown on standard error as the host shows
// them: "% ROUTINE: text".
void set_echo(bool on);

// Temporaries alive now (all are reclaimed when a call ends, except its result).
size_t live_temporaries();

}  // namespace minihost

#endif
