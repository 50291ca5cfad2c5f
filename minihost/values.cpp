// minihost values: numbers, strings and arrays in the host's record layout.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "call_state.h"

namespace minihost {

// Values here pair a host record with separate storage: numeric elements lie as raw bytes in one
// vector, strings in another, and the record's type code decides which is read. The makers set the
// type, size the storage and only then set the shape, because the shape code may derive counts
// from both. Element reads and writes convert through a double complex, which formatting also
// uses, except for 64-bit integers. Destroying a value feeds two static caches, one of large
// element buffers and one of records, which later temporaries draw on.
static_assert(std::is_standard_layout_v<Variable>, "a host_var* must convert to its Variable");

// Valid only for a record that is the first member of a Variable; a host_var standing alone would
// give a pointer to fields that do not exist.
Variable *from_record(host_var *v) { return reinterpret_cast<Variable *>(v); }

// Element storage of released values, for new temporaries of the same size: a result
// array made at every call then costs neither an allocation nor a first pass over its
// memory. A few large ones only; never destroyed, so that values released while the
// process ends still find it. One thread, as the host's calls.
static constexpr size_t spare_min_bytes = 4096, spare_count = 4;
static std::vector<std::vector<unsigned char>> &spares() {
  static auto *kept = [] {
    auto *v = new std::vector<std::vector<unsigned char>>;
    v->reserve(spare_count);  // so that keeping one never allocates
    return v;
  }();
  return *kept;
}

Variable::~Variable() {
  if (data.size() < spare_min_bytes) return;
  auto &kept = spares();
  // Dropping the oldest buffer first keeps the push within the reserved capacity, so this
  // destructor does not allocate.
  if (kept.size() == spare_count) kept.erase(kept.begin());
  kept.push_back(std::move(data));
}

// On success the buffer still holds the released value's bytes, so the caller must overwrite them
// or treat them as unspecified. The search runs from the newest buffer back and accepts only an
// exact size.
bool detail::take_spare(size_t bytes, std::vector<unsigned char> &to) {
  if (bytes < spare_min_bytes) return false;  // none kept
  auto &kept = spares();
  for (size_t i = kept.size(); i-- > 0;)
    if (kept[i].size() == bytes) {
      to = std::move(kept[i]);
      // The moved-from vector must leave the list too, or an empty entry would take up one of the
      // few slots.
      kept.erase(kept.begin() + long(i));
      return true;
    }
  return false;
}

// Released records, linked through their first bytes. Address Sanitizer builds give each
// record back to the allocator, so that a record used after its release shows.
#if defined(__SANITIZE_ADDRESS__)
static constexpr size_t free_records_max = 0;
#else
static constexpr size_t free_records_max = 16;
#endif
// Overlays the start of a record whose Variable has already been destroyed, so the list needs no
// memory of its own.
struct FreeRecord {
  FreeRecord *next;
};
static FreeRecord *free_records = nullptr;
static size_t free_record_count = 0;

void *Variable::operator new(size_t bytes) {
  if (free_records && bytes == sizeof(Variable)) {
    FreeRecord *r = free_records;
    free_records = r->next;
    --free_record_count;
    return r;
  }
  return ::operator new(bytes);
}

void Variable::operator delete(void *p, size_t bytes) noexcept {
  if (!p) return;
  // With a maximum of 0 the count equals it from the start, so every record goes straight back to
  // the allocator and the list stays empty.
  if (bytes != sizeof(Variable) || free_record_count == free_records_max) {
    ::operator delete(p);
    return;
  }
  auto *r = static_cast<FreeRecord *>(p);
  r->next = free_records;
  free_records = r;
  ++free_record_count;
}

// Zero marks types without byte storage, and is_numeric rests on that, so code dividing by this
// size must rule out zero first.
size_t element_size(TypeCode t) {
  switch (t) {
    case Byte: return 1;
    case Int: return 2;
    case Long: return 4;
    case Float: return 4;
    case Double: return 8;
    case Complex: return 8;
    case DComplex: return 16;
    case Long64: return 8;
    default: return 0;
  }
}

const char *type_name(TypeCode t) {
  switch (t) {
    case Undefined: return "UNDEFINED";
    case Byte: return "BYTE";
    case Int: return "INT";
    case Long: return "LONG";
    case Float: return "FLOAT";
    case Double: return "DOUBLE";
    case Complex: return "COMPLEX";
    case String: return "STRING";
    case DComplex: return "DCOMPLEX";
    case Long64: return "LONG64";
  }
  // Reached by codes outside the enum, such as 8, since the type is cast from a raw byte in the
  // record.
  return "UNKNOWN";
}

bool is_numeric(TypeCode t) { return element_size(t) != 0; }

void set_shape(Variable &v, const std::vector<int64_t> &d) {
  detail::set_shape(v, d.data(), d.size());
}

// The record ends up pointing at v's own descriptor, so this must run again whenever a record is
// copied from another Variable. Nothing here checks the dimensions: n_dims must not exceed
// HOST_MAX_DIMS.
void detail::set_shape(Variable &v, const int64_t *d, size_t n_dims) {
  v.rec.flags = HOST_FLAG_ARRAY;
  v.rec.value.arr = &v.desc;
  v.desc = host_array{};
  v.desc.n_dim = uint8_t(n_dims);
  for (size_t i = 0; i < n_dims; ++i) v.desc.dim[i] = host_count(d[i]);
#if WISEFFT_HOST_API
  // Strings are counted from their own vector; their element size is 0, so the division must not
  // be reached for them.
  size_t count = v.type() == String ? v.strings.size() : v.data.size() / element_size(v.type());
  v.desc.elt_len = int64_t(element_size(v.type()));
  v.desc.arr_len = int64_t(v.data.size());
  v.desc.n_elts = int64_t(count);
  v.desc.data = reinterpret_cast<char *>(v.data.data());
#endif
}

static size_t checked_count(const std::vector<int64_t> &d) {
  if (d.empty() || d.size() > HOST_MAX_DIMS)
    throw std::invalid_argument("Arrays have 1 to 8 dimensions.");
  size_t count = 1;
  for (int64_t n : d) {
    if (n < 1) throw std::invalid_argument("Array dimensions must be greater than 0.");
    // Dividing the limit avoids a product that could overflow. For 65536 by 32768 the count is
    // 65536 and the limit 2147483647 / 32768 = 65535, so it throws before multiplying to 2^31.
    if (n > INT32_MAX || count > size_t(INT32_MAX) / size_t(n))
      throw std::invalid_argument("Array has too many elements.");
    count *= size_t(n);
  }
  return count;
}

VarPtr make_undefined(const std::string &name) {
  auto v = std::make_unique<Variable>();
  v->name = name;
  return v;
}

VarPtr make_scalar(TypeCode t, std::complex<double> value) {
  auto v = make_undefined("<Expression>");
  v->rec.type = t;
  v->data.assign(element_size(t), 0);
  set_element(*v, 0, value);
  return v;
}

VarPtr make_string(const std::string &text) {
  auto v = make_undefined("<Expression>");
  v->rec.type = String;
  v->strings = {text};
  return v;
}

VarPtr make_array(TypeCode t, const std::vector<int64_t> &d) {
  if (!is_numeric(t)) throw std::invalid_argument("Not a numeric type.");
  size_t count = checked_count(d);
  auto v = make_undefined("<Expression>");
  // On 32 bits the byte count of a long array need not fit a size_t: no room, as for a
  // count beyond what the vector can hold.
  if (count > v->data.max_size() / element_size(t))
    throw std::length_error("Array is larger than this process can hold.");
  v->rec.type = t;
  v->data.assign(count * element_size(t), 0);
  set_shape(*v, d);
  return v;
}

VarPtr make_string_array(const std::vector<std::string> &texts) {
  // An empty list throws here, since a dimension of 0 is refused.
  size_t count = checked_count({int64_t(texts.size())});
  auto v = make_undefined("<Expression>");
  v->rec.type = String;
  v->strings = texts;
  set_shape(*v, {int64_t(count)});
  return v;
}

VarPtr copy_value(const Variable &from) {
  auto v = make_undefined("<Expression>");
  assign(*v, from);
  return v;
}

void assign(Variable &to, const Variable &from) {
  if (&to == &from) return;
  // This also copies from's array pointer, which still refers to from's descriptor until the
  // set_shape below redirects it. For a scalar source the copied flags are what stop the target
  // being an array.
  to.rec = from.rec;
  to.data = from.data;
  to.strings = from.strings;
  if (from.is_array()) set_shape(to, dims(from));
}

size_t element_count(const Variable &v) {
  if (v.type() == String) return v.strings.size();
  size_t size = element_size(v.type());
  // An undefined value has element size 0 and counts as no elements; a numeric scalar counts as
  // one.
  return size ? v.data.size() / size : 0;
}

std::vector<int64_t> dims(const Variable &v) {
  std::vector<int64_t> d;
  if (v.is_array())
    for (int i = 0; i < v.desc.n_dim; ++i) d.push_back(v.desc.dim[i]);
  return d;
}

template <typename T>
static T load(const unsigned char *p) {
  T x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

template <typename T>
static void store(unsigned char *p, T x) {
  std::memcpy(p, &x, sizeof x);
}

// The index is not checked, so i must be below element_count. A 64-bit integer beyond 2^53 may be
// rounded on its way to double.
std::complex<double> get_element(const Variable &v, size_t i) {
  const unsigned char *p = v.data.data() + i * element_size(v.type());
  switch (v.type()) {
    case Byte: return load<uint8_t>(p);
    case Int: return load<int16_t>(p);
    case Long: return load<int32_t>(p);
    case Long64: return double(load<int64_t>(p));
    case Float: return load<float>(p);
    case Double: return load<double>(p);
    case Complex: return {load<float>(p), load<float>(p + 4)};
    case DComplex: return {load<double>(p), load<double>(p + 8)};
    default: return 0;
  }
}

// Integer targets take the real part, truncated, as the host's conversions do.
template <typename T>
static T to_integer(double x) {
  // NaN and out-of-range values are settled first because casting them to an integer is undefined
  // behaviour.
  if (std::isnan(x)) return 0;
  if (x <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // For int64_t the maximum rounds up to 2^63 as a double, so >= is needed to catch 2^63 itself.
  if (x >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return T(x);
}

void set_element(Variable &v, size_t i, std::complex<double> x) {
  unsigned char *p = v.data.data() + i * element_size(v.type());
  switch (v.type()) {
    // Bytes wrap modulo 256 by way of a 64-bit integer, so 300 stores 44 and -1 stores 255,
    // whereas the wider integers clamp: 40000 into an Int stores 32767.
    case Byte: store(p, uint8_t(to_integer<int64_t>(x.real()))); break;
    case Int: store(p, to_integer<int16_t>(x.real())); break;
    case Long: store(p, to_integer<int32_t>(x.real())); break;
    case Long64: store(p, to_integer<int64_t>(x.real())); break;
    case Float: store(p, float(x.real())); break;
    case Double: store(p, x.real()); break;
    case Complex:
      store(p, float(x.real()));
      store(p + 4, float(x.imag()));
      break;
    case DComplex:
      store(p, x.real());
      store(p + 8, x.imag());
      break;
    default: break;
  }
}

// Leading white space is skipped by strtod and trailing blanks or tabs are allowed, but "1.5x" and
// an empty string fail. On failure *value is left untouched.
bool parse_number(const std::string &text, double *value) {
  const char *s = text.c_str();
  char *end;
  double x = std::strtod(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  *value = x;
  return true;
}

static std::string format_real(double x, TypeCode t) {
  char buf[64];
  // Seven digits hide the noise of widening a float: 0.1 stored as a float prints as 0.1, not
  // 0.100000001490116.
  if (t == Float || t == Complex)
    std::snprintf(buf, sizeof buf, "%.7g", x);
  else
    std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

static std::string format_element(const Variable &v, size_t i) {
  if (v.type() == String) return v.strings[i];
  std::complex<double> x = get_element(v, i);
  switch (v.type()) {
    case Complex:
    case DComplex:
      return "(" + format_real(x.real(), v.type()) + ", " + format_real(x.imag(), v.type()) + ")";
    case Float:
    case Double: return format_real(x.real(), v.type());
    // Read directly, because going through a double would print 9007199254740993 as
    // 9007199254740992.
    case Long64: return std::to_string(load<int64_t>(v.data.data() + i * 8));
    default: return std::to_string(int64_t(x.real()));
  }
}

std::string format_value(const Variable &v) {
  if (v.type() == Undefined) return "<Undefined>";
  if (!v.is_array()) return format_element(v, 0);
  std::string out;
  // The first dimension varies fastest, so it is the row length: with dimensions 3 by 2, the line
  // breaks before element 3. Higher dimensions get no separator of their own.
  size_t row = size_t(v.desc.dim[0]), n = element_count(v);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += (i % row == 0) ? "\n" : " ";
    out += format_element(v, i);
  }
  return out;
}

}  // namespace minihost
