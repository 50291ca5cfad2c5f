// FFTW_MAKE_PLAN: argument checks, refused parameters, the planner's use of the sample
// arrays, and the plans kept for the session.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <functional>

#include "support.h"

using Messages = std::vector<std::string>;

// Compared for equality with apply_plan's error, so a match shows that no plan is current, not
// just that the call failed.
static const char *no_plan = "No plan to run: call FFTW_MAKE_PLAN with n > 0 and dir -1 or 1 first";

// Adds nothing to WisdomTest but a suite name; plain cases use it, while parameterised ones have
// fixtures of their own.
class MakePlan : public WisdomTest {};

// Arguments in order n, dir, in, istride, out, ostride.
struct ArgCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char *name;
  // A function rather than ready values, so the host variables are made inside the running test,
  // and a case stays copyable for the parameter generator.
  std::function<std::vector<VarPtr>()> args;
  std::string error;  // the host error
};

// Takes ownership of all six and keeps their order, which the test relies on when it passes a[0]
// to a[5] on by position. The loop goes through pointers because the elements of an initializer
// list are const and could not be moved from.
static std::vector<VarPtr> args(VarPtr n, VarPtr dir, VarPtr in, VarPtr is, VarPtr out, VarPtr os) {
  std::vector<VarPtr> v;
  for (VarPtr *p : {&n, &dir, &in, &is, &out, &os}) v.push_back(std::move(*p));
  return v;
}
static VarPtr dc(size_t n) { return dcomplex_array(std::vector<cdouble>(n, 1.0)); }
// The name matters: the host quotes it in its error, as in "Variable is undefined: N.", which
// shows which argument was refused.
static VarPtr undef(const char *name) { return minihost::make_undefined(name); }

// WithParamInterface instead of TestWithParam, since WisdomTest already brings in the
// ::testing::Test base and a second one would be ambiguous.
class PlanArguments : public WisdomTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(PlanArguments, AreRefusedLeavingAllStateAsItWas) {
  use_seed();
  std::string before = read_file(wisdom);
  // Before: no plan yet, and the file not read yet (the first plan that gets past its
  // checks reads it).
  std::vector<VarPtr> a = GetParam().args();
  CallResult r = make_plan(*a[0], *a[1], *a[2], *a[3], *a[4], *a[5]);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(read_file(wisdom), before);
  VarPtr x = dcomplex_array(test_signal(16));
  // No plan was current before the refused call either, so anything but this error means that the
  // call set one.
  EXPECT_EQ(apply_plan(*x).error, no_plan) << "current plan changed";
  // The import is reported by the call that reads the file. Seeing it here proves that the refused
  // call had not read it, and the absence of a second message that length 16 was answered without
  // writing new wisdom.
  CallResult next = make_plan(16, -1);
  EXPECT_EQ(message_texts(next), (Messages{"Imported wisdom from file."}))
      << "the file was read early";
}

static const char *in_short = "Input sample array is too short for n and istride";
static const char *out_short = "Output sample array is too short for n and ostride";

// A sample needs (n - 1) * stride + 1 elements, and the short cases miss that by one: n = 8 needs
// 15 at stride 2 (given 14) and 22 at stride 3 (given 21). In extent_overflows the extent is about
// 2^60; cut to a signed 32-bit number it would come out negative and slip past a check, so it has
// to be computed wider.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanArguments,
    ::testing::Values(
        ArgCase{"n_undefined",
                [] { return args(undef("N"), lng(-1), dc(16), lng(1), dc(16), lng(1)); },
                "Variable is undefined: N."},
        ArgCase{"dir_undefined",
                [] { return args(lng(16), undef("DIR"), dc(16), lng(1), dc(16), lng(1)); },
                "Variable is undefined: DIR."},
        ArgCase{"in_scalar", [] { return args(lng(16), lng(-1), lng(3), lng(1), dc(16), lng(1)); },
                "Expression must be an array in this context: <Expression>."},
        ArgCase{"in_undefined",
                [] { return args(lng(16), lng(-1), undef("IN"), lng(1), dc(16), lng(1)); },
                "Expression must be an array in this context: IN."},
        ArgCase{"istride_undefined",
                [] { return args(lng(16), lng(-1), dc(16), undef("IS"), dc(16), lng(1)); },
                "Variable is undefined: IS."},
        ArgCase{"out_scalar",
                [] { return args(lng(16), lng(-1), dc(16), lng(1), str("x"), lng(1)); },
                "Expression must be an array in this context: <Expression>."},
        ArgCase{"ostride_undefined",
                [] { return args(lng(16), lng(-1), dc(16), lng(1), dc(16), undef("OS")); },
                "Variable is undefined: OS."},
        ArgCase{"n_not_a_number",
                [] { return args(str("many"), lng(-1), dc(16), lng(1), dc(16), lng(1)); },
                "Type conversion error: Unable to convert given STRING to Long."},
        ArgCase{"n_an_array", [] { return args(dc(2), lng(-1), dc(16), lng(1), dc(16), lng(1)); },
                "Expression must be a scalar in this context: <Expression>."},
        ArgCase{"in_strings_not_numbers",
                [] {
                  // Two elements are enough for n = 2, so the length check can't be what refuses
                  // this; only the "x" fails to convert.
                  return args(lng(2), lng(-1), minihost::make_string_array({"1", "x"}), lng(1),
                              dc(2), lng(1));
                },
                "Type conversion error: Unable to convert given STRING to DComplex."},
        ArgCase{"in_too_short",
                [] { return args(lng(16), lng(-1), dc(15), lng(1), dc(16), lng(1)); }, in_short},
        ArgCase{"out_too_short",
                [] { return args(lng(16), lng(1), dc(16), lng(1), dc(15), lng(1)); }, out_short},
        ArgCase{"in_too_short_for_stride",
                [] { return args(lng(8), lng(-1), dc(14), lng(2), dc(8), lng(1)); }, in_short},
        ArgCase{"out_too_short_for_stride",
                [] { return args(lng(8), lng(-1), dc(8), lng(1), dc(21), lng(3)); }, out_short},
        ArgCase{"converted_in_too_short",
                [] {
                  // Fifteen doubles rather than double-complex values: the length rule must hold
                  // for arrays that need converting too.
                  return args(lng(16), lng(-1),
                              array_of(minihost::Double, std::vector<cdouble>(15)), lng(1), dc(16),
                              lng(1));
                },
                in_short},
        ArgCase{"negative_istride",
                [] { return args(lng(4), lng(-1), dc(16), lng(-1), dc(16), lng(1)); },
                "istride must not be negative when n is above 1"},
        ArgCase{"negative_ostride",
                [] { return args(lng(4), lng(-1), dc(16), lng(1), dc(16), lng(-2)); },
                "ostride must not be negative when n is above 1"},
        ArgCase{"extent_overflows",
                [] { return args(lng(1 << 30), lng(-1), dc(16), lng(1 << 30), dc(16), lng(1)); },
                in_short},
        ArgCase{"n_huge",
                [] { return args(lng(INT32_MAX), lng(1), dc(16), lng(1), dc(16), lng(1)); },
                in_short},
        // Stride 0 touches one element, but a length no array holds is still refused:
        // the library's tables for it could exhaust memory and end the process.
        ArgCase{"zero_istride_huge_n",
                [] { return args(lng(INT32_MAX), lng(-1), dc(1), lng(0), dc(1), lng(0)); },
                in_short},
        ArgCase{"zero_ostride_n_above_array",
                [] { return args(lng(16), lng(1), dc(16), lng(1), dc(15), lng(0)); }, out_short}),
    [](const ::testing::TestParamInfo<ArgCase> &i) { return std::string(i.param.name); });

TEST_F(MakePlan, ReturnsTheWholeWisdomAsAString) {
  use_seed();
  CallResult r = make_plan(16, -1);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.value->type(), minihost::String);
  ASSERT_FALSE(r.value->is_array());
  EXPECT_EQ(wisdom_entries(r.value->strings[0]), wisdom_entries(read_file(wisdom)));
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix: the string opens with the wisdom's own header.
  EXPECT_EQ(r.value->strings[0].rfind("(" + wisdom_token() + " (", 0), 0u);
}

struct Refused {
  int32_t n, dir;
};
class RefusedParameters : public WisdomTest, public ::testing::WithParamInterface<Refused> {};

// Unlike a failed argument check, a refused n or dir is no error: the call succeeds and returns
// the wisdom, but the current plan is gone.
TEST_P(RefusedParameters, LeaveNoPlanButStillKeepTheWisdom) {
  use_seed();
  VarPtr x = dcomplex_array(test_signal(16));
  // Makes a plan current first; without it the no_plan check at the end would pass even if refused
  // parameters left the old plan in place.
  CallResult first = make_plan(16, -1);
  ASSERT_TRUE(first.ok());
  CallResult r = make_plan(GetParam().n, GetParam().dir);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.value->strings[0], first.value->strings[0]);
  EXPECT_EQ(apply_plan(*x).error, no_plan) << "an empty plan must never run";
}
INSTANTIATE_TEST_SUITE_P(Cases, RefusedParameters,
                         ::testing::Values(Refused{0, -1}, Refused{-3, 1}, Refused{16, 0},
                                           Refused{16, 2}, Refused{INT32_MIN, -1},
                                           Refused{4, INT32_MAX}));

// Refused parameters skip the size checks: the library touches nothing then.
TEST_F(MakePlan, RefusedParametersNeedNoLongArrays) {
  use_seed();
  VarPtr tiny = dc(1);
  // With n above 1, a stride of -9 would be an error. It passes here only because n = -5 is
  // refused first.
  CallResult r = make_plan(*lng(-5), *lng(-1), *tiny, *lng(-9), *tiny, *lng(-9));
  EXPECT_TRUE(r.ok()) << r.error;
}

TEST_F(MakePlan, MeasuringWritesIntoDoubleComplexSampleArraysOnly) {
  // No wisdom: the planner measures, using the sample arrays as scratch.
  VarPtr in = dcomplex_array(std::vector<cdouble>(9, cdouble(1, 1)));
  VarPtr out = dcomplex_array(std::vector<cdouble>(4, cdouble(1, 1)));
  VarPtr din = array_of(minihost::Double, std::vector<cdouble>(9, 1.0));
  VarPtr dout = array_of(minihost::Float, std::vector<cdouble>(4, 1.0));
  ASSERT_TRUE(make_plan(*lng(4), *lng(-1), *in, *lng(2), *out, *lng(1)).ok());
  std::vector<cdouble> got = elements(*in);
  // With n = 4 and istride 2 the planner uses elements 0, 2, 4 and 6. The odd ones and element 8
  // lie outside the sample and must keep their (1, 1).
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], i % 2 == 0 && i <= 6 ? cdouble(0) : cdouble(1, 1)) << "element " << i;
  // The other direction, so the plan kept from the call above can't answer this one. Samples of
  // other types must come back unchanged.
  CallResult r = make_plan(*lng(4), *lng(1), *din, *lng(2), *dout, *lng(1));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(elements(*din), std::vector<cdouble>(9, 1.0));
  EXPECT_EQ(elements(*dout), std::vector<cdouble>(4, 1.0));
}

TEST_F(MakePlan, OneArrayMayServeAsBothSamples) {
  use_seed();
  VarPtr both = dc(16);
  CallResult r = make_plan(*lng(16), *lng(-1), *both, *lng(1), *both, *lng(1));
  EXPECT_TRUE(r.ok()) << r.error;
}

TEST_F(MakePlan, SamplesOfAnyNumericTypeOrNumericStrings) {
  use_seed();
  for (minihost::TypeCode t : {minihost::Byte, minihost::Int, minihost::Long, minihost::Long64,
                               minihost::Float, minihost::Double, minihost::Complex}) {
    // 2.0 is exact in each of these types, so no conversion can round or overflow.
    VarPtr in = array_of(t, std::vector<cdouble>(16, 2.0));
    VarPtr out = array_of(t, std::vector<cdouble>(16, 2.0));
    CallResult r = make_plan(*lng(16), *lng(-1), *in, *lng(1), *out, *lng(1));
    EXPECT_TRUE(r.ok()) << minihost::type_name(t) << ": " << r.error;
  }
  std::vector<std::string> numbers(16, "1.5");
  VarPtr sin = minihost::make_string_array(numbers), sout = minihost::make_string_array(numbers);
  CallResult r = make_plan(*lng(16), *lng(-1), *sin, *lng(1), *sout, *lng(1));
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(sin->strings, numbers);
}

TEST_F(MakePlan, MultiDimensionalSamplesCountAllTheirElements) {
  use_seed();
  // Both shapes hold 16 elements. A check that looked at the first dimension alone would see 4 or
  // 2 and refuse n = 16.
  VarPtr in = minihost::make_array(minihost::DComplex, {4, 4});
  VarPtr out = minihost::make_array(minihost::DComplex, {2, 8});
  CallResult r = make_plan(*lng(16), *lng(-1), *in, *lng(1), *out, *lng(1));
  EXPECT_TRUE(r.ok()) << r.error;
}

TEST_F(MakePlan, ScalarArgumentsMayBeOfAnyNumericTypeOrNumericStrings) {
  use_seed();
  VarPtr in = dc(16), out = dc(16);
  CallResult r = make_plan(*minihost::make_scalar(minihost::Double, 16.0), *str("-1"), *in,
                           *minihost::make_scalar(minihost::Byte, 1), *out,
                           *minihost::make_scalar(minihost::Int, 1));
  ASSERT_TRUE(r.ok()) << r.error;
  VarPtr x = dcomplex_array(test_signal(16));
  // Success alone would prove little, since a misread n or dir could be a refused parameter, which
  // also returns without error. The transform shows that 16 and -1 arrived as meant.
  EXPECT_LT(max_abs_diff(elements(*apply_plan(*x).value), reference_dft(test_signal(16), -1)),
            1e-9);
}

// ---- Plans kept for the session ----
//
// Measuring zeroes the double-complex input sample, so whether a call wrote into its
// sample arrays tells a call that measured from one that did not (a kept plan, or one
// from wisdom).

class KeptPlans : public WisdomTest {
 protected:
  struct Planned {
    CallResult result;
    bool touched;  // the planner wrote into the sample arrays
  };
  // Makes samples of exactly the least length the checks accept, such as 33 elements for n = 17 at
  // stride 2. Expects n of at least 1 and strides that are not negative.
  Planned plan(int32_t n, int32_t dir, int32_t istride = 1, int32_t ostride = 1) {
    // A value that differs from the zeros measuring leaves behind, so that a write shows up.
    const cdouble one(1, -1);
    VarPtr in = dcomplex_array(std::vector<cdouble>(size_t(n - 1) * size_t(istride) + 1, one));
    VarPtr out = dcomplex_array(std::vector<cdouble>(size_t(n - 1) * size_t(ostride) + 1, one));
    Planned p{make_plan(*lng(n), *lng(dir), *in, *lng(istride), *out, *lng(ostride)), false};
    EXPECT_TRUE(p.result.ok()) << "n=" << n << ": " << p.result.error;
    // One changed element in either array is enough to count as touched.
    for (const VarPtr *v : {&in, &out})
      for (cdouble x : elements(**v)) p.touched = p.touched || x != one;
    return p;
  }
  std::vector<cdouble> transform(const std::vector<cdouble> &x) {
    VarPtr v = dcomplex_array(x);
    CallResult r = apply_plan(*v);
    EXPECT_TRUE(r.ok()) << r.error;
    // A fatal assertion can't be used in a function that returns a value, so a failure is recorded
    // and an empty vector returned, which then fails the caller's comparison as well.
    return r.ok() ? elements(*r.value) : std::vector<cdouble>{};
  }
};

class KeptPlanTransforms : public KeptPlans, public ::testing::WithParamInterface<int32_t> {};

// Alternating directions as a filter does: each plan again is the one kept for its
// direction, and computes exactly what it computed when it was new.
TEST_P(KeptPlanTransforms, ComputeWhatTheyComputedWhenNew) {
  use_seed();
  int32_t n = GetParam();
  std::vector<cdouble> x = test_signal(size_t(n));
  // Indexed by dir > 0: slot 0 holds direction -1 and slot 1 direction 1.
  std::vector<cdouble> fresh[2];
  for (int32_t dir : {-1, 1}) {
    ASSERT_TRUE(plan(n, dir).result.ok());
    fresh[dir > 0] = transform(x);
    // Checked against the reference once, so that the exact comparisons below are with a result
    // known to be right.
    EXPECT_LT(max_abs_diff(fresh[dir > 0], reference_dft(x, dir)), 1e-9) << "dir=" << dir;
  }
  for (int round = 0; round < 2; ++round)
    for (int32_t dir : {-1, 1}) {
      Planned again = plan(n, dir);
      EXPECT_FALSE(again.touched) << "dir=" << dir << ": measured again";
      // Exact equality, with no tolerance: the same plan run on the same input has to give the
      // same bits.
      EXPECT_EQ(transform(x), fresh[dir > 0]) << "dir=" << dir;
    }
}
// 16 from the seeded wisdom; 34 = 2 * 17, with a generic or Rader step.
INSTANTIATE_TEST_SUITE_P(Lengths, KeptPlanTransforms, ::testing::Values(16, 34),
                         [](const ::testing::TestParamInfo<int32_t> &i) {
                           return "n" + std::to_string(i.param);
                         });

TEST_F(KeptPlans, AreUsedWithoutTouchingSampleArraysWisdomOrFile) {
  use_seed();
  // The case depends on 17 being a length the seed does not answer. Had it been planned from
  // wisdom, the second call would leave the arrays alone even if no plan were kept.
  Planned first = plan(17, -1);
  ASSERT_TRUE(first.touched) << "the planner did not measure: this test shows nothing";
  ASSERT_EQ(message_texts(first.result),
            (Messages{"Imported wisdom from file.", "Wrote wisdom to file"}));
  std::string file = read_file(wisdom);
  // Catches a rewrite of the file with identical content, which comparing the text would miss.
  fs::file_time_type stamp = fs::last_write_time(wisdom);

  Planned again = plan(17, -1);
  EXPECT_FALSE(again.touched);
  EXPECT_TRUE(again.result.messages.empty());
  EXPECT_EQ(again.result.value->strings[0], first.result.value->strings[0]);
  EXPECT_EQ(read_file(wisdom), file);
  EXPECT_EQ(fs::last_write_time(wisdom), stamp);

  // The strides are part of the key, as they are of the wisdom's.
  EXPECT_TRUE(plan(17, -1, 2, 1).touched) << "another istride took the kept plan";
  // The plan for stride 2 was added beside the first one and did not replace it.
  EXPECT_FALSE(plan(17, -1).touched);
}

TEST_F(KeptPlans, StayKeptWhenRefusedParametersLeaveNoPlan) {
  use_seed();
  std::vector<cdouble> x = test_signal(17);
  ASSERT_TRUE(plan(17, 1).touched);
  std::vector<cdouble> y = transform(x);
  // Direction 0 is refused without an error, and it clears the current plan but not the kept ones.
  ASSERT_TRUE(plan(17, 0).result.ok());
  VarPtr v = dcomplex_array(x);
  EXPECT_EQ(apply_plan(*v).error, no_plan);
  EXPECT_FALSE(plan(17, 1).touched);
  // Taking the kept plan again also makes it current, with the results it gave before.
  EXPECT_EQ(transform(x), y);
}

TEST_F(KeptPlans, AreNoExceptionToTheArgumentChecks) {
  use_seed();
  std::vector<cdouble> x = test_signal(16);
  ASSERT_TRUE(plan(16, -1).result.ok());
  // Planned second, so the 12-point plan is current while the 16-point one is only kept. The
  // refused call below asks for the kept one, and the two can be told apart afterwards.
  ASSERT_TRUE(plan(12, 1).result.ok());
  VarPtr shorter = dc(15), enough = dc(16);
  // The key matches a kept plan, which would need no sample arrays at all, yet 15 elements for n =
  // 16 must still be refused.
  CallResult r = make_plan(*lng(16), *lng(-1), *shorter, *lng(1), *enough, *lng(1));
  EXPECT_EQ(r.error, in_short);
  VarPtr v = dcomplex_array(test_signal(12));
  CallResult y = apply_plan(*v);
  ASSERT_TRUE(y.ok()) << y.error;
  EXPECT_LT(max_abs_diff(elements(*y.value), reference_dft(test_signal(12), 1)), 1e-9)
      << "the refused call changed the current plan";
}
