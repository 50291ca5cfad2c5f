// Fuzz target: bytes decoded into a run of FFTW_MAKE_PLAN and FFTW_ONE calls through the
// stand-in host, with arguments of every host type and shape. Every call must either
// return or end with a host error, agree with what the routines promise, and never reach
// outside an array (the host's arrays are exactly as long as their elements).
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "routines.h"

using namespace minihost;

namespace {

class Reader {
 public:
  Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  template <size_t N, typename T>
  T pick(const T (&table)[N]) {
    return table[byte() % N];
  }
  std::string text() {
    std::string s;
    for (int n = byte() % 12; n > 0; --n) s += char(byte());
    return s;
  }

 private:
  const uint8_t *p_, *end_;
};

const TypeCode numeric_types[] = {Byte, Int, Long, Float, Double, Complex, DComplex, Long64};
const int64_t max_array = 4096;  // keeps inputs quick; larger plans are refused anyway
const bool trace = std::getenv("WISEFFT_FUZZ_TRACE") != nullptr;  // shows the calls made

// Lengths the planner may see are 0..64; the rest must be refused before planning.
int32_t pick_length(Reader &r) {
  static const int32_t special[] = {-1,      -2,      -64,     INT32_MIN, INT32_MAX, INT32_MAX - 1,
                                    1 << 16, 1 << 20, 1 << 30, 46341};
  uint8_t b = r.byte();
  return b < 200 ? b % 65 : special[b % 10];
}

int32_t pick_dir(Reader &r) {
  static const int32_t special[] = {0, 2, -2, INT32_MIN, INT32_MAX, 17};
  uint8_t b = r.byte();
  return b < 100 ? -1 : b < 200 ? 1 : special[b % 6];
}

int32_t pick_stride(Reader &r) {
  static const int32_t special[] = {-1,      -2,      -8, INT32_MIN, INT32_MAX, 1 << 16,
                                    1 << 24, 1 << 30, 33, 64,        65,        -65536};
  uint8_t b = r.byte();
  return b < 140 ? 1 : b < 200 ? b % 9 : special[b % 12];
}

// The values of a call live here until the input is done; earlier ones may come back as
// arguments (the same array twice, a result passed on).
struct Pool {
  std::vector<VarPtr> vars;
  Variable *add(VarPtr v) {
    vars.push_back(std::move(v));
    return vars.back().get();
  }
  Variable *pick(Reader &r) {
    if (vars.empty()) return add(make_undefined());
    return vars[r.byte() % vars.size()].get();
  }
};

// An argument read as an integer; `plain` says whether it is an ordinary integer scalar.
Variable *integer_argument(Reader &r, int32_t value, Pool &pool, bool *plain) {
  uint8_t kind = r.byte();
  *plain = kind < 160;
  if (kind < 160) return pool.add(make_scalar(Long, value));
  if (kind < 208) {
    double x = value + ((kind & 8) ? ((kind & 16) ? 0.5 : -0.5) : 0.0);
    return pool.add(make_scalar(numeric_types[kind % 8], {x, (kind & 32) ? 1.0 : 0.0}));
  }
  static const double odd[] = {NAN,           INFINITY,     -INFINITY,     1e300,
                               -1e300,        2147483647.0, 2147483648.0,  -2147483648.0,
                               -2147483649.0, 4294967296.0, 2147483647.99, -0.99};
  switch (kind % 8) {
    case 0: return pool.add(make_string(std::to_string(value)));
    case 1: return pool.add(make_string(" " + std::to_string(value) + " "));
    case 2: return pool.add(make_string(r.text()));
    case 3: return pool.add(make_undefined());
    case 4: return pool.add(make_array(r.pick(numeric_types), {1 + r.byte() % 3}));
    case 5: return pool.add(make_scalar(Double, r.pick(odd)));
    case 6: return pool.add(make_string_array({std::to_string(value)}));
    default: return pool.pick(r);
  }
}

// The length the module asks of a sample array: the (n-1)*stride+1 elements the planner
// touches, and n at least when the stride is 0.
int64_t natural_length(int32_t n, int32_t stride) {
  if (n < 1) return 1;
  return stride == 0 ? n : int64_t(n - 1) * stride + 1;
}

int64_t array_length(Reader &r, int64_t natural) {
  uint8_t mode = r.byte();
  int64_t length = mode < 128   ? natural                 // exactly what is reached
                   : mode < 160 ? natural - 1             // one short
                   : mode < 192 ? natural + 1 + mode % 8  // a little spare
                                : 1 + r.byte() % 80;
  if (length < 1 || length > max_array) length = 1 + mode % 80;
  return length;
}

void fill(Variable &v, uint8_t seed) {
  size_t n = element_count(v);
  for (size_t i = 0; i < n; ++i)
    set_element(v, i,
                {double(int((i * seed + seed) % 9) - 4), double(int((i * (seed | 1)) % 7) - 3)});
}

VarPtr shaped_array(Reader &r, TypeCode t, int64_t natural) {
  int64_t length = array_length(r, natural);
  uint8_t shape = r.byte();
  std::vector<int64_t> d = {length};
  if (shape >= 240)
    d = {length, 1 + shape % 3};
  else if (shape >= 224)
    d = {1 + shape % 3, length};
  auto v = make_array(t, d);
  fill(*v, r.byte());
  return v;
}

// A sample array or FFTW_ONE's input; `numeric` says whether it is a numeric array.
Variable *array_argument(Reader &r, int64_t natural, Pool &pool, bool *numeric) {
  uint8_t kind = r.byte();
  *numeric = kind < 200;
  if (kind < 112) return pool.add(shaped_array(r, DComplex, natural));
  if (kind < 200) return pool.add(shaped_array(r, numeric_types[kind % 8], natural));
  Variable *v;
  switch (kind % 8) {
    case 0: v = pool.add(make_scalar(r.pick(numeric_types), 3)); break;
    case 1: v = pool.add(make_string("1")); break;
    case 2: {
      std::vector<std::string> texts(size_t(array_length(r, natural)));
      for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::to_string(int(i % 7) - 3);
      if (r.byte() >= 192) texts[r.byte() % texts.size()] = r.text();
      v = pool.add(make_string_array(texts));
      break;
    }
    case 3: v = pool.add(make_undefined()); break;
    default: v = pool.pick(r); break;
  }
  *numeric = is_numeric(v->type()) && v->is_array();
  return v;
}

// The integer the host reads from a value that it converted without complaint.
int32_t as_read(const Variable &v) {
  double x = 0;
  if (v.type() == String)
    parse_number(v.strings[0], &x);
  else
    x = get_element(v, 0).real();
  return int32_t(x);
}

bool fits(int32_t n, int32_t stride, size_t count) {
  if (n > 1 && stride < 0) return false;
  int64_t extent = stride == 0 ? n : int64_t(n - 1) * stride + 1;
  return extent <= INT32_MAX && extent <= int64_t(count);
}

struct Snapshot {
  std::vector<unsigned char> data;
  std::vector<std::string> strings;
  explicit Snapshot(const Variable &v) : data(v.data), strings(v.strings) {}
  bool same(const Variable &v) const { return data == v.data && strings == v.strings; }
};

void check_ended_well(const CallResult &r, const char *routine) {
  if (r.ok() == !r.error.empty())
    fuzz::fail("%s gave both or neither of a value and an error", routine);
  if (live_temporaries() != 0) fuzz::fail("%s left temporaries behind", routine);
}

// What the caller knows of the current plan: length 0 when there is none.
struct Plan {
  int32_t n = 0, dir = 0;
};

void make_plan(Reader &r, Pool &pool, Plan &plan) {
  int32_t n = pick_length(r), dir = pick_dir(r), istride = pick_stride(r), ostride = pick_stride(r);
  bool plain[4], numeric[2];
  Variable *a[6];
  a[0] = integer_argument(r, n, pool, &plain[0]);
  a[1] = integer_argument(r, dir, pool, &plain[1]);
  a[2] = array_argument(r, natural_length(n, istride), pool, &numeric[0]);
  a[3] = integer_argument(r, istride, pool, &plain[2]);
  a[4] = array_argument(r, natural_length(n, ostride), pool, &numeric[1]);
  a[5] = integer_argument(r, ostride, pool, &plain[3]);
  Snapshot in(*a[2]), out(*a[4]);
  if (trace)
    std::fprintf(stderr, "FFTW_MAKE_PLAN(%d, %d, %s[%zu], %d, %s[%zu], %d)\n", n, dir,
                 type_name(a[2]->type()), element_count(*a[2]), istride, type_name(a[4]->type()),
                 element_count(*a[4]), ostride);

  CallResult res = call("FFTW_MAKE_PLAN", {a[0], a[1], a[2], a[3], a[4], a[5]});
  check_ended_well(res, "FFTW_MAKE_PLAN");

  // Plain arguments: the outcome follows from the numbers alone.
  if (plain[0] && plain[1] && plain[2] && plain[3] && numeric[0] && numeric[1]) {
    bool plans = n > 0 && (dir == -1 || dir == 1);
    bool fine = !plans ||
                (fits(n, istride, element_count(*a[2])) && fits(n, ostride, element_count(*a[4])));
    if (fine && !res.ok())
      fuzz::fail("FFTW_MAKE_PLAN(%d, %d, .., %d, .., %d) refused: %s", n, dir, istride, ostride,
                 res.error.c_str());
    if (!fine && res.ok())
      fuzz::fail("FFTW_MAKE_PLAN(%d, %d, .., %d, .., %d) planned beyond an array", n, dir, istride,
                 ostride);
  }
  // Arrays of other types reach the planner as copies.
  if (a[2]->type() != DComplex && !in.same(*a[2]))
    fuzz::fail("FFTW_MAKE_PLAN wrote into a sample array that is not double complex");
  if (a[4]->type() != DComplex && !out.same(*a[4]))
    fuzz::fail("FFTW_MAKE_PLAN wrote into a sample array that is not double complex");
  if (!res.ok()) return;

  fuzz::check_plan_result(*res.value);
  int32_t read_n = as_read(*a[0]), read_dir = as_read(*a[1]);
  if (read_n > 0 && (read_dir == -1 || read_dir == 1)) {
    plan = {read_n, read_dir};
    if (!current_plan || current_plan->n != read_n)
      fuzz::fail("FFTW_MAKE_PLAN(%d, %d) left no plan of that length", read_n, read_dir);
  } else {
    plan = {};
    if (current_plan) fuzz::fail("FFTW_MAKE_PLAN(%d, %d) left a plan", read_n, read_dir);
  }
  pool.add(std::move(res.value));
}

void transform(Reader &r, Pool &pool, const Plan &plan) {
  bool numeric;
  Variable *x = array_argument(r, plan.n ? plan.n : 1 + r.byte() % 64, pool, &numeric);
  Snapshot before(*x);
  if (trace)
    std::fprintf(stderr, "FFTW_ONE(%s[%zu]) under a plan of %d\n", type_name(x->type()),
                 element_count(*x), plan.n);
  CallResult res = call("FFTW_ONE", {x});
  check_ended_well(res, "FFTW_ONE");
  if (!before.same(*x)) fuzz::fail("FFTW_ONE wrote into its argument");

  bool runs = plan.n > 0 && numeric && dims(*x).size() == 1 && dims(*x)[0] >= plan.n;
  if (runs && !res.ok()) fuzz::fail("FFTW_ONE refused a call it can run: %s", res.error.c_str());
  if (!runs && res.ok()) fuzz::fail("FFTW_ONE ran a call it cannot run");
  if (!res.ok()) return;
  fuzz::check_transform(*x, *res.value, plan.n, plan.dir);
  pool.add(std::move(res.value));
}

// Wisdom for every length the planner may see, so most plans come from wisdom as in use.
std::string small_lengths_wisdom() {
  fuzz::reset_module();
  std::vector<fftw_complex> in(64), out(64);
  for (int n = 1; n <= 64; ++n)
    for (fftw_direction dir : {FFTW_FORWARD, FFTW_BACKWARD})
      fftw_destroy_plan(fftw_create_plan_specific(n, dir, FFTW_MEASURE | FFTW_USE_WISDOM, in.data(),
                                                  1, out.data(), 1));
  char *text = fftw_export_wisdom_to_string();
  std::string wisdom = text;
  fftw_free(text);
  fuzz::reset_module();
  return wisdom;
}

std::string wisdom;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init();
  wisdom = small_lengths_wisdom();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::reset_module();
  Reader r(data, size);
  // The first byte sets the wisdom file: seeded (mostly), absent (the first plan writes
  // it), or in a directory that does not exist (neither read nor written).
  uint8_t file = r.byte();
  fuzz::use_wisdom_file(file % 8 != 7);
  std::remove(fuzz::wisdom_path().c_str());
  if (file % 8 < 6) fuzz::write_wisdom_file(wisdom);
  Pool pool;
  Plan plan;
  for (int calls = 0; calls < 8 && !r.empty(); ++calls) {
    if (r.byte() & 1)
      transform(r, pool, plan);
    else
      make_plan(r, pool, plan);
  }
  fuzz::reset_module();  // see wisdom_file.cpp
  fuzz::use_wisdom_file(true);
  return 0;
}
