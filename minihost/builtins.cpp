// The built-in functions, one table of them.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include "builtins.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "arithmetic.h"
#include "elements.h"
#include "language_error.h"
#include "print.h"

namespace minihost {

namespace {

using Args = const std::vector<Variable *> &;

// Takes the dimensions either as one array or as separate scalars, so arguments [4, 3] and 4, 3
// both give {4, 3}. A single scalar goes through the second branch and makes a one-dimensional
// shape. The limits are checked afterwards, on the collected list, so both forms obey the same
// rules.
std::vector<int64_t> dimensions(const std::vector<Variable *> &args, const std::string &routine) {
  std::vector<int64_t> d;
  if (args.size() == 1 && args[0]->is_array()) {
    need_numeric(*args[0], routine);
    for (size_t i = 0; i < element_count(*args[0]); ++i) d.push_back(get_int(*args[0], i));
  } else {
    for (Variable *a : args) d.push_back(scalar_int(*a, routine));
  }
  if (d.size() > HOST_MAX_DIMS) fail_in(routine, "Arrays have 1 to 8 dimensions.");
  for (int64_t n : d)
    if (n < 1) fail_in(routine, "Array dimensions must be greater than 0.");
  return d;
}

// make_shaped is called without a routine name, so the error is caught by reference, given the
// name and rethrown as the same object; run_line then shows it as "% ROUTINE: text". Other
// exceptions, such as std::bad_alloc, pass through untouched.
VarPtr make_in(const std::string &routine, TypeCode t, const std::vector<int64_t> &shape) {
  try {
    return make_shaped(t, shape);
  } catch (LanguageError &e) {
    e.routine = routine;
    throw;
  }
}

// An element-wise function of one numeric argument.
VarPtr map_elements(const Variable &v, const std::string &routine, TypeCode result,
                    const std::function<std::complex<double>(std::complex<double>)> &f) {
  // Checked before the result is allocated, so f never sees a string or an undefined value. Every
  // element travels as a complex double whatever its type, which lets one loop serve all numeric
  // types; the caller picks a result type that suits what f returns.
  need_numeric(v, routine);
  VarPtr r = make_in(routine, result, dims(v));
  for (size_t i = 0; i < element_count(v); ++i) set_element(*r, i, f(get_element(v, i)));
  return r;
}

// Float for single-precision and integer input, double for double, complex kept.
TypeCode float_result(TypeCode t) {
  if (t == Double || t == DComplex || t == Complex) return t;
  // LONG64 is the one integer type that goes to double: a float has 24 significant bits, far too
  // few for large 64-bit values.
  return t == Long64 ? Double : Float;
}
// The type of one component of a complex value; any other type is returned unchanged.
TypeCode real_of(TypeCode t) {
  if (t == Complex) return Float;
  if (t == DComplex) return Double;
  return t;
}

// The element of v that compares greatest (sign 1) or least (sign -1); complex by modulus.
VarPtr extreme(const Variable &v, const std::string &routine, int sign) {
  need_numeric(v, routine);
  size_t best = 0;
  // The comparison key is used only to choose an index. For complex input it is the modulus, so
  // 3+4i ranks as 5.
  auto key = [&](size_t i) {
    std::complex<double> x = get_element(v, i);
    return is_complex(v.type()) ? std::abs(x) : x.real();
  };
  for (size_t i = 1; i < element_count(v); ++i) {
    double a = key(i), b = key(best);
    // Integers are compared as int64_t because the double keys have 53 significant bits:
    // 9007199254740992 and 9007199254740993 would look equal. The comparisons are strict, so the
    // first of several equal elements wins.
    if (is_integer(v.type())) {
      int64_t x = get_int(v, i), y = get_int(v, best);
      if (sign > 0 ? x > y : x < y) best = i;
    } else if (sign > 0 ? a > b : a < b) {
      best = i;
    }
  }
  // Returns the element itself in v's type, so a complex array yields the complex value and not
  // its modulus.
  return element_of(v, best);
}

// converter() allows a second argument only for the complex types, so t is complex whenever the
// code gets past the first line.
VarPtr to_type(const std::vector<Variable *> &args, const std::string &routine, TypeCode t) {
  if (args.size() == 1) return convert(*args[0], t, routine);
  // Two arguments make a complex value from real and imaginary parts.
  const Variable &re = *args[0], &im = *args[1];
  need_numeric(re, routine);
  need_numeric(im, routine);
  size_t n;
  // result_shape also sets n. A scalar part is read at index 0 for every element, so COMPLEX([1,
  // 2, 3], 5) gives (1,5), (2,5), (3,5).
  std::vector<int64_t> shape = result_shape(re, im, &n);
  VarPtr r = make_in(routine, t, shape);
  for (size_t i = 0; i < n; ++i)
    set_element(*r, i,
                {get_element(re, re.is_array() ? i : 0).real(),
                 get_element(im, im.is_array() ? i : 0).real()});
  return r;
}

// The lambda keeps the name pointer and not a copy of the text, so name must outlive the table;
// the string literals passed in all() do.
Builtin array_maker(const char *name, TypeCode t) {
  return {name, 1, HOST_MAX_DIMS,
          [name, t](Args a) { return make_in(name, t, dimensions(a, name)); }};
}
// The counter runs over the elements in storage order regardless of the dimensions: LINDGEN(2, 3)
// holds 0 to 5. set_int wraps an index that is too large for an integer element.
Builtin index_maker(const char *name, TypeCode t) {
  return {name, 1, HOST_MAX_DIMS, [name, t](Args a) {
            VarPtr r = make_in(name, t, dimensions(a, name));
            for (size_t i = 0; i < element_count(*r); ++i) set_int(*r, i, int64_t(i));
            return r;
          }};
}
Builtin converter(const char *name, TypeCode t) {
  size_t max = is_complex(t) ? 2 : 1;
  return {name, 1, max, [name, t](Args a) { return to_type(a, name, t); }};
}
// Real input uses the real function (sqrt(-1.0) is NaN, as in the host), complex input
// the complex one.
Builtin math(const char *name, double (*real)(double),
             std::complex<double> (*cplx)(const std::complex<double> &)) {
  // The two parameter types pick the overloads, which is why all() can pass std::sqrt twice.
  // Complex input keeps its type, while real input follows float_result: SQRT of the LONG 4 is the
  // float 2.0.
  return {name, 1, 1, [name, real, cplx](Args a) {
            const Variable &v = *a[0];
            need_numeric(v, name);
            if (is_complex(v.type())) return map_elements(v, name, v.type(), cplx);
            return map_elements(v, name, float_result(v.type()),
                                [real](std::complex<double> x) { return real(x.real()); });
          }};
}

// randomu's generator, SplitMix64: its whole state is one 64-bit number, which the seed
// variable holds between calls.
uint64_t next_random(uint64_t &state) {
  // The state only ever advances by this constant, modulo 2^64; the steps below scramble a copy.
  // Storing the state alone is therefore enough to resume the sequence.
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// A seed from the clock, different for each call even within one clock tick.
uint64_t clock_seed() {
  static uint64_t calls = 0;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The multiplier is odd, so different counts give different products modulo 2^64, and two calls
  // that read the same time still get different seeds.
  return ns ^ (++calls * 0xD1B54A32D192ED03u);
}

// randomu(seed [, d1, ...]): uniform floats in [0, 1), a scalar without dimensions. An
// undefined seed starts from the clock; afterwards the seed holds the generator's state
// (a LONG64), so that the next call continues the sequence.
VarPtr uniform_random(Args a) {
  Variable &seed = *a[0];
  // A defined seed may be any numeric scalar. The casts between int64_t and uint64_t keep all the
  // bits, so a state stored as a negative LONG64 comes back intact.
  uint64_t state = seed.type() == Undefined ? clock_seed() : uint64_t(scalar_int(seed, "RANDOMU"));
  std::vector<Variable *> dims_args(a.begin() + 1, a.end());
  std::vector<int64_t> shape;
  if (!dims_args.empty()) shape = dimensions(dims_args, "RANDOMU");
  VarPtr r = make_in("RANDOMU", Float, shape);
  // The top 24 bits, scaled: exactly representable as floats, and never 1.
  for (size_t i = 0; i < element_count(*r); ++i)
    set_element(*r, i, double(next_random(state) >> 40) * 0x1p-24);
  // The state is stored with set_int because a double could not carry all 64 bits, and a rounded
  // state would break the sequence.
  VarPtr next = make_scalar(Long64, 0);
  set_int(*next, 0, int64_t(state));
  // The seed is written last, through the reference to the caller's variable. If the dimensions
  // are refused or the allocation fails, it keeps its earlier value.
  assign(seed, *next);
  return r;
}

// systime(1) (any argument not 0): seconds since 1970 as a double. systime() or
// systime(0): the local date and time as text, "Mon Dec 21 01:44:10 2026".
VarPtr system_time(Args a) {
  if (!a.empty() && scalar_int(*a[0], "SYSTIME") != 0) {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return make_scalar(Double, std::chrono::duration<double>(now).count());
  }
  // Indexed by tm_wday, where 0 is Sunday, and tm_mon, where 0 is January, so the order of both
  // tables matters.
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = std::time(nullptr);
  const std::tm *tm = std::localtime(&t);
  if (!tm) fail_in("SYSTIME", "The system clock gives no local time.");
  char text[64];
  // %2d pads a one-digit day with a space, which keeps the text the same width. tm_year counts
  // from 1900.
  std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[tm->tm_wday % 7],
                months[tm->tm_mon % 12], tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec,
                tm->tm_year + 1900);
  return make_string(text);
}

// Names must be upper case and unique, since find_builtin compares them exactly and stops at the
// first match.
std::vector<Builtin> all() {
  std::vector<Builtin> list = {
      array_maker("BYTARR", Byte),
      array_maker("INTARR", Int),
      array_maker("LONARR", Long),
      array_maker("LON64ARR", Long64),
      array_maker("FLTARR", Float),
      array_maker("DBLARR", Double),
      array_maker("COMPLEXARR", Complex),
      array_maker("DCOMPLEXARR", DComplex),
      index_maker("INDGEN", Int),
      index_maker("LINDGEN", Long),
      index_maker("FINDGEN", Float),
      index_maker("DINDGEN", Double),
      converter("BYTE", Byte),
      converter("FIX", Int),
      converter("LONG", Long),
      converter("LONG64", Long64),
      converter("FLOAT", Float),
      converter("DOUBLE", Double),
      converter("COMPLEX", Complex),
      converter("DCOMPLEX", DComplex),
      math("SQRT", std::sqrt, std::sqrt),
      math("EXP", std::exp, std::exp),
      math("COS", std::cos, std::cos),
      math("SIN", std::sin, std::sin),
      {"N_ELEMENTS", 1, 1,
       [](Args a) {
         // An undefined variable is no error here but counts as 0, so a program can test whether a
         // name has a value.
         return make_scalar(Long, double(a[0]->type() == Undefined ? 0 : element_count(*a[0])));
       }},
      {"STRLEN", 1, 1,
       [](Args a) {
         need_defined(*a[0], "STRLEN");
         if (a[0]->type() != String)
           fail_in("STRLEN", "Expression must be a string: " + a[0]->name + ".");
         // The result has the argument's shape, with one length per string, counted in bytes.
         VarPtr r = make_in("STRLEN", Long, dims(*a[0]));
         for (size_t i = 0; i < a[0]->strings.size(); ++i)
           set_int(*r, i, int64_t(a[0]->strings[i].size()));
         return r;
       }},
      // getenv('NAME'): the variable's value, an empty string when it is not set.
      {"GETENV", 1, 1,
       [](Args a) {
         need_defined(*a[0], "GETENV");
         if (a[0]->type() != String || a[0]->is_array())
           fail_in("GETENV", "Expression must be a scalar string: " + a[0]->name + ".");
         const char *value = std::getenv(a[0]->strings[0].c_str());
         return make_string(value ? value : "");
       }},
      {"ABS", 1, 1,
       [](Args a) {
         const Variable &v = *a[0];
         need_numeric(v, "ABS");
         // For complex input the result is the modulus in the component type: 3+4i as COMPLEX
         // gives the float 5.0.
         if (!is_integer(v.type()))
           return map_elements(v, "ABS", real_of(v.type()),
                               [](std::complex<double> x) { return std::abs(x); });
         // Integers keep their type and avoid the trip through double, which would round large
         // LONG64 values.
         VarPtr r = copy_value(v);
         for (size_t i = 0; i < element_count(v); ++i) {
           int64_t x = get_int(v, i);
           // Negating as unsigned avoids signed overflow: the lowest LONG64 has no positive
           // counterpart and stays as it is.
           set_int(*r, i, x < 0 ? int64_t(0 - uint64_t(x)) : x);
         }
         return r;
       }},
      {"ROUND", 1, 1,
       [](Args a) {
         const Variable &v = *a[0];
         need_numeric(v, "ROUND");
         if (is_integer(v.type())) return copy_value(v);
         // std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3. Complex
         // values round each part separately.
         auto round = [](std::complex<double> x) {
           return std::complex<double>(std::round(x.real()), std::round(x.imag()));
         };
         if (is_complex(v.type())) return map_elements(v, "ROUND", v.type(), round);
         // Real input rounds to integers: 32-bit while every value fits, else 64-bit.
         bool wide = false;
         // The whole array shares one type, so all values are examined first: a single 3e9 makes
         // every element LONG64. The test is on the magnitude.
         for (size_t i = 0; i < element_count(v); ++i)
           wide = wide || std::fabs(std::round(get_element(v, i).real())) > 2147483647.0;
         return map_elements(v, "ROUND", wide ? Long64 : Long, round);
       }},
      {"REAL_PART", 1, 1,
       [](Args a) {
         need_numeric(*a[0], "REAL_PART");
         // float_result runs first, so integer input gives a floating result too: INT becomes
         // FLOAT, LONG64 becomes DOUBLE, and DCOMPLEX gives DOUBLE.
         return map_elements(*a[0], "REAL_PART", real_of(float_result(a[0]->type())),
                             [](std::complex<double> x) { return x.real(); });
       }},
      {"IMAGINARY", 1, 1,
       [](Args a) {
         need_numeric(*a[0], "IMAGINARY");
         return map_elements(*a[0], "IMAGINARY", real_of(float_result(a[0]->type())),
                             [](std::complex<double> x) { return x.imag(); });
       }},
      {"CONJ", 1, 1,
       [](Args a) {
         need_numeric(*a[0], "CONJ");
         TypeCode t = is_complex(a[0]->type()) ? a[0]->type() : float_result(a[0]->type());
         return map_elements(*a[0], "CONJ", t, [](std::complex<double> x) { return std::conj(x); });
       }},
      {"RANDOMU", 1, 1 + HOST_MAX_DIMS, uniform_random},
      {"SYSTIME", 0, 1, system_time},
      {"MAX", 1, 1, [](Args a) { return extreme(*a[0], "MAX", 1); }},
      {"MIN", 1, 1, [](Args a) { return extreme(*a[0], "MIN", -1); }},
      {"TOTAL", 1, 1,
       [](Args a) {
         const Variable &v = *a[0];
         need_numeric(v, "TOTAL");
         // The sum is kept in double precision even for float input and is narrowed only when the
         // result is made, which limits the rounding error over long arrays.
         std::complex<double> sum = 0;
         for (size_t i = 0; i < element_count(v); ++i) sum += get_element(v, i);
         return make_scalar(float_result(v.type()), sum);
       }},
      {"PRINT", 0, 1000,
       [](Args a) -> VarPtr {
         std::vector<const Variable *> list;
         for (Variable *v : a) {
           // All arguments are checked before anything is shown, so one undefined variable means
           // no output at all.
           need_defined(*v);
           list.push_back(v);
         }
         show(print_text(list));
         return nullptr;
       }},
  };
  return list;
}

}  // namespace

// Expects an upper-case name. The table is built on the first call and never changes afterwards,
// so the returned pointers stay valid for the rest of the run.
const Builtin *find_builtin(const std::string &name) {
  static const std::vector<Builtin> table = all();
  for (const Builtin &b : table)
    if (name == b.name) return &b;
  return nullptr;
}

}  // namespace minihost
