// The library's indexed wisdom list against FFTW 2.1.5's own list (its wisdom.c, built
// into this test under other names): the same adds, lookups, imports and forgetting give
// the same lookups and, byte for byte, the same text, and the counts of changes stay
// the same only while the text does.
// Copyright (C) 2027 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// FFTW's internal wisdom calls (fftw-int.h), and FFTW 2.1.5's own, renamed.
enum fftw_wisdom_category { FFTW_WISDOM, RFFTW_WISDOM };
extern "C" {
int fftw_wisdom_lookup(int n, int flags, fftw_direction dir, fftw_wisdom_category category,
                       int istride, int ostride, fftw_node_type *type, int *signature,
                       fftw_recurse_kind *recurse_kind, int replacep);
void fftw_wisdom_add(int n, int flags, fftw_direction dir, fftw_wisdom_category category,
                     int istride, int ostride, fftw_node_type type, int signature,
                     fftw_recurse_kind recurse_kind);
int reference_wisdom_lookup(int n, int flags, fftw_direction dir, fftw_wisdom_category category,
                            int istride, int ostride, fftw_node_type *type, int *signature,
                            fftw_recurse_kind *recurse_kind, int replacep);
void reference_wisdom_add(int n, int flags, fftw_direction dir, fftw_wisdom_category category,
                          int istride, int ostride, fftw_node_type type, int signature,
                          fftw_recurse_kind recurse_kind);
void reference_forget_wisdom(void);
void reference_export_wisdom(void (*emitter)(char c, void *), void *data);
fftw_status reference_import_wisdom(int (*g)(void *), void *data);
}

namespace {

constexpr int measured = FFTW_MEASURE | FFTW_USE_WISDOM;               // 17
constexpr int measured_no_vector = measured | FFTW_NO_VECTOR_RECURSE;  // 529, as planned

struct Key {
  int n, flags, dir, istride, ostride;
  fftw_wisdom_category category;
};

struct Wisdom {
  fftw_node_type type;
  int signature;
  fftw_recurse_kind recurse;
};

// One step of a sequence: an add, a lookup, an import of a text, or forgetting it all.
struct Step {
  enum Kind { add, lookup, import, forget } kind;
  Key key;
  Wisdom wisdom;
  std::string text;
};

Step add(Key k, Wisdom w) { return {Step::add, k, w, ""}; }
Step lookup(Key k) { return {Step::lookup, k, {}, ""}; }
Step import(std::string text) { return {Step::import, {}, {}, std::move(text)}; }
Step forget() { return {Step::forget, {}, {}, ""}; }

Key fwd(int n, int is = 1, int os = 1, int flags = measured_no_vector) {
  return {n, flags, FFTW_FORWARD, is, os, FFTW_WISDOM};
}
Key bwd(int n, int is = 1, int os = 1) {
  return {n, measured_no_vector, FFTW_BACKWARD, is, os, FFTW_WISDOM};
}
Wisdom codelet(int signature) { return {FFTW_NOTW, signature, FFTW_NORMAL_RECURSE}; }
Wisdom twiddle(int signature) { return {FFTW_TWIDDLE, signature, FFTW_NORMAL_RECURSE}; }
Wisdom generic(int factor) { return {FFTW_GENERIC, factor, FFTW_NORMAL_RECURSE}; }
Wisdom rader(int factor) { return {FFTW_RADER, factor, FFTW_NORMAL_RECURSE}; }
Wisdom vector(int signature) { return {FFTW_TWIDDLE, signature, FFTW_VECTOR_RECURSE}; }

void emit_to_string(char c, void *data) { static_cast<std::string *>(data)->push_back(c); }

int read_from_string(void *data) {
  const char **s = static_cast<const char **>(data);
  return **s ? *(*s)++ : 0;
}

std::string indexed_text() {
  char *text = fftw_export_wisdom_to_string();
  std::string s = text;
  fftw_free(text);
  return s;
}

// FFTW's own emitter walking the indexed list: the one-pass text must be the same.
std::string indexed_emitted_text() {
  std::string s;
  fftw_export_wisdom(emit_to_string, &s);
  return s;
}

std::string reference_text() {
  std::string s;
  reference_export_wisdom(emit_to_string, &s);
  return s;
}

struct Counts {
  unsigned long added, altered;
};

Counts counts() {
  Counts c;
  wisefft_wisdom_changes(&c.added, &c.altered);
  return c;
}

// Runs the step on both lists and compares what each gives back.
void run(const Step &s) {
  const Key &k = s.key;
  auto dir = static_cast<fftw_direction>(k.dir);
  switch (s.kind) {
    case Step::add:
      fftw_wisdom_add(k.n, k.flags, dir, k.category, k.istride, k.ostride, s.wisdom.type,
                      s.wisdom.signature, s.wisdom.recurse);
      reference_wisdom_add(k.n, k.flags, dir, k.category, k.istride, k.ostride, s.wisdom.type,
                           s.wisdom.signature, s.wisdom.recurse);
      break;
    case Step::lookup: {
      Wisdom a = {}, b = {};
      int found = fftw_wisdom_lookup(k.n, k.flags, dir, k.category, k.istride, k.ostride, &a.type,
                                     &a.signature, &a.recurse, 0);
      int reference = reference_wisdom_lookup(k.n, k.flags, dir, k.category, k.istride, k.ostride,
                                              &b.type, &b.signature, &b.recurse, 0);
      ASSERT_EQ(found, reference) << "lookup of " << k.n;
      if (found) {
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.signature, b.signature);
        EXPECT_EQ(a.recurse, b.recurse);
      }
      break;
    }
    case Step::import: {
      fftw_status status = fftw_import_wisdom_from_string(s.text.c_str());
      const char *at = s.text.c_str();
      EXPECT_EQ(status, reference_import_wisdom(read_from_string, &at)) << s.text;
      break;
    }
    case Step::forget:
      fftw_forget_wisdom();
      reference_forget_wisdom();
      break;
  }
}

// After every step: the same text, and counts that change whenever the text does, that
// change in nothing but `added` only when the text grew, and then the text made from the
// one before and the count of entries added is the same text.
void run_checked(const std::vector<Step> &steps, size_t check_every = 1) {
  std::string before = indexed_text();
  Counts was = counts();
  for (size_t i = 0; i < steps.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(run(steps[i])) << "step " << i;
    if ((i + 1) % check_every && i + 1 != steps.size()) continue;
    std::string text = indexed_text();
    ASSERT_EQ(text, reference_text()) << "step " << i;
    ASSERT_EQ(text, indexed_emitted_text()) << "step " << i;
    Counts now = counts();
    bool same_counts = now.added == was.added && now.altered == was.altered;
    if (same_counts) {
      EXPECT_EQ(text, before) << "step " << i << ": the counts missed a change";
    }
    if (now.altered == was.altered && now.added != was.added) {
      EXPECT_NE(text, before) << "step " << i << ": counted as grown";
    }
    if (now.altered == was.altered) {
      char *grown = wisefft_export_wisdom_grown(before.c_str(), now.added - was.added);
      EXPECT_EQ(grown, text) << "step " << i << ": the text made from the one before";
      fftw_free(grown);
    }
    before = text;
    was = now;
  }
}

struct Sequence {
  const char *name;
  std::vector<Step> steps;
};

std::string text_of(const std::vector<std::string> &entries) {
  std::string header = indexed_text();  // "(FFTW-x.y.z ...)": the library's own token
  std::string text = header.substr(0, header.find_first_of(" )"));
  for (const std::string &e : entries) text += " " + e;
  return text + ")";
}

std::vector<Sequence> sequences() {
  std::string fftw = text_of({});
  fftw.pop_back();  // "(FFTW-x.y.z", to build texts on
  return {
      {"repeated lengths",
       {add(fwd(16), codelet(353)), add(fwd(16), codelet(353)), lookup(fwd(16)),
        add(fwd(16), twiddle(177)), add(fwd(32), codelet(700)), add(fwd(16), codelet(353)),
        lookup(fwd(16)), lookup(fwd(32)), lookup(fwd(64))}},
      {"both directions",
       {add(fwd(64), twiddle(10)), add(bwd(64), twiddle(11)), lookup(bwd(64)),
        add(fwd(64), twiddle(12)), lookup(fwd(64)), add(bwd(64), twiddle(11))}},
      {"strides",
       {add(fwd(16, 1, 1), codelet(1)), add(fwd(16, 2, 2), codelet(2)),
        add(fwd(16, 1, 2), codelet(3)), add(fwd(16, 2, 1), codelet(4)), lookup(fwd(16, 1, 2)),
        lookup(fwd(16, 2, 1)), lookup(fwd(16, 3, 3)), add(fwd(16, 2, 2), codelet(5)),
        add(fwd(16, -1, 7), codelet(6)), lookup(fwd(16, -1, 7))}},
      {"generic and Rader steps",
       {add(fwd(34), generic(17)), add(fwd(2), codelet(45)), add(fwd(101), rader(101)),
        add(fwd(100), twiddle(89)), add(fwd(202), rader(101)), add(fwd(34), rader(17)),
        add(fwd(17), generic(0)), lookup(fwd(34)), lookup(fwd(17))}},
      {"flags and vector recursion",
       {add(fwd(8, 1, 1, measured), vector(177)),
        add(fwd(8), codelet(177)),
        add(fwd(8, 1, 1, FFTW_USE_WISDOM), codelet(1)),  // not measured: no wisdom
        add(fwd(8, 1, 1, FFTW_MEASURE), codelet(2)),     // wisdom off: ignored
        lookup(fwd(8, 1, 1, FFTW_USE_WISDOM)),           // measured wisdom is found
        lookup(fwd(8, 1, 1, FFTW_MEASURE)),
        add(fwd(8, 1, 1, measured | 8), codelet(3)),
        {Step::add, {8, measured, FFTW_FORWARD, 1, 1, RFFTW_WISDOM}, codelet(4), ""},
        lookup({8, measured, FFTW_FORWARD, 1, 1, RFFTW_WISDOM})}},
      {"a damaged file in the middle",
       {add(fwd(16), codelet(353)), add(fwd(4), codelet(89)),
        import(fftw + " (32 529 -1 0 1 1 1 700 0) (16 529 -1 0 1 1 0 999 0) (48 529 -1 0 x"),
        lookup(fwd(16)), lookup(fwd(32)), lookup(fwd(48)), add(fwd(64), twiddle(12)),
        import(fftw + " (64 529 -1 0 1 1 1 12 0) (128 529 -1 0 1 1 1 13 0))"),
        import(fftw + " (256 529 1 0 1 1 1 14 0) (256 529 1 0 1 1 1 15 0) (5 17 1 0 1 1 0 1 0)"
                      " (6 16 1 0 1 1 0 1 0))"),
        import("(FFTW-0.0.0 (512 529 -1 0 1 1 1 9 0))"), import(fftw + " (1024 529 -1 0 1 1"),
        add(fwd(2048), twiddle(16)), lookup(fwd(256, 1, 1)), lookup(bwd(256))}},
      {"forgotten and planned again",
       {add(fwd(16), codelet(353)), add(fwd(32), codelet(700)), forget(), lookup(fwd(16)),
        add(fwd(32), codelet(700)), add(fwd(16), codelet(353)), forget(), forget(),
        add(fwd(16), codelet(353))}},
  };
}

class WisdomLists : public ::testing::Test {
 protected:
  void SetUp() override {
    fftw_forget_wisdom();
    reference_forget_wisdom();
  }
};

class WisdomIndex : public WisdomLists, public ::testing::WithParamInterface<size_t> {};

TEST_P(WisdomIndex, GivesFftwsOwnTextAndLookups) {
  const Sequence s = sequences().at(GetParam());
  SCOPED_TRACE(s.name);
  run_checked(s.steps);
}

INSTANTIATE_TEST_SUITE_P(Sequences, WisdomIndex, ::testing::Range(size_t(0), sequences().size()));

// Enough keys for the index to grow many times and its slots to be shared, in an order no
// hash favours: lengths, both directions and strides mixed, a fifth of the adds repeat a
// key with other wisdom, a text of its own imported back in the middle.
TEST_F(WisdomLists, ThousandsOfKeysAsFftwsOwnList) {
  std::vector<Step> steps;
  unsigned x = 12345;
  auto next = [&x](unsigned range) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % range;
  };
  for (int i = 0; i < 12000; ++i) {
    int n = 1 + int(next(700));
    int stride = 1 + int(next(40));
    Key k = next(2) ? fwd(n, stride, stride) : bwd(n, stride, 1 + int(next(3)));
    if (next(5) == 0)
      steps.push_back(lookup(k));
    else
      steps.push_back(add(k, twiddle(int(next(1000)))));
    if (i == 6000) {
      ASSERT_NO_FATAL_FAILURE(run_checked(steps, 1000));
      steps = {import(indexed_text())};
    }
  }
  run_checked(steps, 1000);
}

}  // namespace
