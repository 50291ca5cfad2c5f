// The host operations a module calls, in the host's place.
// Each one that ends the call checks everything before it makes anything, so that the
// jump back to the caller skips no object that needs destroying.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "call_state.h"

// Builds for tests fill arrays made uninitialised with a pattern; others (benchmarks)
// leave them as the host does, holding whatever their memory held.
#ifndef MINIHOST_FILL_UNINITIALISED
#define MINIHOST_FILL_UNINITIALISED 1
#endif

using minihost::Variable;
using minihost::detail::fail;

// What elements made uninitialised hold, in builds that fill them.
static constexpr unsigned char uninitialised_byte = 0xA5;

static minihost::RealToDComplex real_to_dcomplex = minihost::RealToDComplex::ZeroImaginary;
void minihost::set_real_to_dcomplex(RealToDComplex how) { real_to_dcomplex = how; }

// The careless conversion: the copy's imaginary parts hold the pattern of uninitialised
// elements, in every build, so that a module relying on zeros there shows it.
static void unset_imaginary_parts(Variable *t) {
  size_t n = t->data.size() / minihost::element_size(minihost::DComplex);
  for (size_t i = 0; i < n; ++i)
    std::memset(t->data.data() + 16 * i + sizeof(double), uninitialised_byte, sizeof(double));
}

static const char *name_of(host_var *v) { return minihost::from_record(v)->name.c_str(); }

static void fail_if_undefined(host_var *v) {
  if (v->type == minihost::Undefined) fail("Variable is undefined: %s.", name_of(v));
}

// The bytes of n elements of `size` bytes each into *bytes; false when element storage
// cannot be that large (on 32 bits the product need not even fit a size_t).
static bool byte_count(size_t n, size_t size, size_t *bytes) {
  if (n > std::vector<unsigned char>().max_size() / size) return false;
  *bytes = n * size;
  return true;
}

// Sizes t as an array or scalar of type `type` shaped like `like`; false when out of memory.
static bool shape_like(Variable *t, minihost::TypeCode type, const Variable *like) {
  size_t bytes;
  if (!byte_count(minihost::element_count(*like), minihost::element_size(type), &bytes))
    return false;
  try {
    t->rec.type = type;
    t->data.assign(bytes, 0);
    if (like->is_array()) minihost::set_shape(*t, minihost::dims(*like));
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// Numbers to double complex the way get_element reads them: real types become (x, 0),
// complex float its pair. Converted a cache-sized piece at a time and appended to storage
// reserved once, so that each element is written once (not zeroed first).
template <typename T, bool is_complex>
static void append_widened(const unsigned char *from, size_t n, std::vector<unsigned char> &to) {
  constexpr size_t piece_elements = 256;
  constexpr size_t size = is_complex ? 2 * sizeof(T) : sizeof(T);
  double piece[2 * piece_elements];
  for (size_t i = 0; i < n;) {
    size_t m = std::min(n - i, piece_elements);
    for (size_t k = 0; k < m; ++k, ++i) {
      T re, im{};
      std::memcpy(&re, from + i * size, sizeof re);
      if (is_complex) std::memcpy(&im, from + i * size + sizeof re, sizeof im);
      piece[2 * k] = double(re);
      piece[2 * k + 1] = double(im);
    }
    auto *bytes = reinterpret_cast<const unsigned char *>(piece);
    to.insert(to.end(), bytes, bytes + m * 2 * sizeof(double));
  }
}

// t becomes a double-complex copy of numeric `from`, same shape; false when out of memory.
static bool widen_to_dcomplex(Variable *t, const Variable *from) {
  size_t n = minihost::element_count(*from), bytes;
  const unsigned char *p = from->data.data();
  if (!byte_count(n, minihost::element_size(minihost::DComplex), &bytes)) return false;
  try {
    t->rec.type = minihost::DComplex;
    t->data.reserve(bytes);
    switch (from->type()) {
      case minihost::Byte: append_widened<uint8_t, false>(p, n, t->data); break;
      case minihost::Int: append_widened<int16_t, false>(p, n, t->data); break;
      case minihost::Long: append_widened<int32_t, false>(p, n, t->data); break;
      case minihost::Long64: append_widened<int64_t, false>(p, n, t->data); break;
      case minihost::Float: append_widened<float, false>(p, n, t->data); break;
      case minihost::Double: append_widened<double, false>(p, n, t->data); break;
      case minihost::Complex: append_widened<float, true>(p, n, t->data); break;
      case minihost::DComplex: t->data = from->data; break;
      default: break;
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (from->is_array()) {
    int64_t d[HOST_MAX_DIMS];
    for (int i = 0; i < from->desc.n_dim; ++i) d[i] = from->desc.dim[i];
    minihost::detail::set_shape(*t, d, from->desc.n_dim);
  }
  return true;
}

extern "C" {

void host_message(int code, int action, ...) {
  char unknown[64];
  const char *text = unknown;
  if (code == HOST_MSG_TEXT) {
    va_list ap;
    va_start(ap, action);
    text = va_arg(ap, const char *);
    va_end(ap);
    if (!text) text = "(null message)";
  } else {
    std::snprintf(unknown, sizeof unknown, "Message code %d.", code);
  }
  if (action == HOST_MSG_ERROR) fail("%s", text);
  minihost::detail::show(action, text);
}

void host_ensure_simple(host_var *v) { fail_if_undefined(v); }

void host_reject_non_array(host_var *v, int) {
  fail("Expression must be an array in this context: %s.", name_of(v));
}

void host_reject_string(host_var *v, int) {
  fail("String expression not allowed in this context: %s.", name_of(v));
}

int32_t host_long_scalar(host_var *v) {
  fail_if_undefined(v);
  Variable *var = minihost::from_record(v);
  if (var->is_array()) fail("Expression must be a scalar in this context: %s.", name_of(v));
  double x;
  if (var->type() == minihost::String) {
    if (!minihost::parse_number(var->strings[0], &x))
      fail("Type conversion error: Unable to convert given STRING to Long.");
  } else {
    x = minihost::get_element(*var, 0).real();
  }
  if (!(x > -2147483649.0 && x < 2147483648.0))
    fail("Value is out of range for a 32-bit integer: %s.", name_of(v));
  return int32_t(x);
}

host_var *host_to_dcomplex(int, host_var *argv[]) {
  host_var *v = argv[0];
  fail_if_undefined(v);
  Variable *from = minihost::from_record(v);
  double x;
  if (from->type() == minihost::String)
    for (const std::string &s : from->strings)
      if (!minihost::parse_number(s, &x))
        fail("Type conversion error: Unable to convert given STRING to DComplex.");

  Variable *t = minihost::detail::new_temporary();
  if (from->type() != minihost::String) {
    if (!widen_to_dcomplex(t, from)) fail("Unable to allocate memory: to convert to DComplex.");
  } else {
    if (!shape_like(t, minihost::DComplex, from))
      fail("Unable to allocate memory: to convert to DComplex.");
    size_t n = minihost::element_count(*from);
    for (size_t i = 0; i < n; ++i) {
      minihost::parse_number(from->strings[i], &x);
      minihost::set_element(*t, i, x);
    }
  }
  bool complex_input = from->type() == minihost::Complex || from->type() == minihost::DComplex;
  if (!complex_input && real_to_dcomplex == minihost::RealToDComplex::LeaveImaginaryUnset)
    unset_imaginary_parts(t);
  return &t->rec;
}

void host_var_data(host_var *v, host_count *count, char **data, int ensure_simple) {
  if (ensure_simple) fail_if_undefined(v);
  Variable *var = minihost::from_record(v);
  if (var->type() == minihost::String)
    fail("String expression not allowed in this context: %s.", name_of(v));
  if (var->type() == minihost::Undefined) fail("Variable is undefined: %s.", name_of(v));
  *count = host_count(minihost::element_count(*var));
  *data = reinterpret_cast<char *>(var->data.data());
}

char *host_make_temp_vector(int type, host_count length, int init, host_var **result) {
  auto t_code = minihost::TypeCode(type);
  if (type < 0 || type > 255 || !minihost::is_numeric(t_code))
    fail("Illegal variable type code: %d.", type);
  if (length < 1 || int64_t(length) >= int64_t(INT32_MAX))
    fail("Array dimensions must be greater than 0 and fit 32 bits.");
  size_t bytes;
  if (!byte_count(size_t(length), minihost::element_size(t_code), &bytes))
    fail("Unable to allocate memory: to make array.");
  Variable *t = minihost::detail::new_temporary();
  bool ok = true;
  try {
    t->rec.type = t_code;
    if (init)
      t->data.assign(bytes, 0);
    else if (!minihost::detail::take_spare(bytes, t->data))
      t->data.resize(bytes);
#if MINIHOST_FILL_UNINITIALISED
    // Unspecified elements are filled with a pattern, so that leftovers show.
    if (!init) std::memset(t->data.data(), uninitialised_byte, bytes);
#endif
    int64_t dim = length;
    minihost::detail::set_shape(*t, &dim, 1);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  if (!ok) fail("Unable to allocate memory: to make array.");
  *result = &t->rec;
  return reinterpret_cast<char *>(t->data.data());
}

host_var *host_make_temp(void) { return &minihost::detail::new_temporary()->rec; }

void host_store_string(void *string_value, const char *text) {
  auto *rec =
      reinterpret_cast<host_var *>(static_cast<char *>(string_value) - offsetof(host_var, value));
  Variable *v = minihost::from_record(rec);
  v->data.clear();
  bool ok = true;
  try {
    v->strings.assign(1, text ? text : "");
  } catch (const std::bad_alloc &) {
    ok = false;  // the jump leaves from outside the handler (see new_temporary)
  }
  if (!ok) fail("Unable to allocate memory: to make string.");
  v->rec.flags &= uint8_t(~HOST_FLAG_ARRAY);
}

}  // extern "C"
