// FFTW_ONE: transforms against the definition, input types, lengths and errors.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "support.h"

// Runs apply_plan on arrays of many lengths, element types and shapes, and compares the results
// with reference_dft, with exact values or with the expected error text. The array is the only
// argument of apply_plan, so length and direction come from the plan made last; nearly every test
// therefore calls plan() first, and one leaves it out on purpose. Valid input mostly goes through
// transform(), which checks the result's type and dimensions and unpacks its elements. The derived
// fixtures only add parameters, or reset shared host state after each case.
class Transform : public WisdomTest {
 protected:
  void SetUp() override {
    WisdomTest::SetUp();
    use_seed();
  }
  // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, so
  // the calling test still runs its next lines.
  void plan(int32_t n, int32_t dir, int32_t istride = 1, int32_t ostride = 1) {
    CallResult r = make_plan(n, dir, istride, ostride);
    ASSERT_TRUE(r.ok()) << r.error;
  }
  // Uses EXPECT checks since a function with a return value cannot contain ASSERT ones. A failed
  // call gives an empty vector, so r.value is not touched without a result.
  std::vector<cdouble> transform(minihost::Variable &x) {
    CallResult r = apply_plan(x);
    EXPECT_TRUE(r.ok()) << r.error;
    if (!r.ok()) return {};
    EXPECT_EQ(r.value->type(), minihost::DComplex);
    // The result has one dimension and the element count of the input, not of the plan: 11
    // elements through a plan for 8 must give 11 back.
    EXPECT_EQ(minihost::dims(*r.value), std::vector<int64_t>{int64_t(minihost::element_count(x))});
    return elements(*r.value);
  }
};

// Grows roughly with the square of n: 1.1e-11 for n = 1 and about 4.2e-10 for n = 16. It is above
// zero for n >= 1, so the strict EXPECT_LT also accepts an exact match.
static double tolerance(size_t n) { return 1e-12 * double(n) * double(n + 10); }

struct LengthCase {
  int32_t n, dir;
};
class TransformLengths : public Transform, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(TransformLengths, AgreeWithTheDefinition) {
  auto [n, dir] = GetParam();
  plan(n, dir);
  std::vector<cdouble> x = test_signal(size_t(n));
  VarPtr in = dcomplex_array(x);
  EXPECT_LT(max_abs_diff(transform(*in), reference_dft(x, dir)), tolerance(size_t(n)));
  EXPECT_EQ(elements(*in), x) << "the input is read in place and never written";
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, TransformLengths,
    ::testing::Values(LengthCase{1, -1}, LengthCase{8, -1}, LengthCase{16, -1},
                      LengthCase{16, 1},                                        // powers of two
                      LengthCase{12, -1}, LengthCase{12, 1}, LengthCase{6, 1},  // mixed radix
                      LengthCase{7, -1}, LengthCase{13, 1},                     // primes
                      LengthCase{17, -1}, LengthCase{17, 1}),  // generic prime step
    [](const ::testing::TestParamInfo<LengthCase> &i) {
      // Test names may not hold a minus sign, so the direction becomes a word: {16, 1} gives
      // n16_backward.
      return "n" + std::to_string(i.param.n) + (i.param.dir < 0 ? "_forward" : "_backward");
    });

TEST_F(Transform, ForwardThenBackwardGivesNTimesTheInput) {
  std::vector<cdouble> x = test_signal(12);
  VarPtr in = dcomplex_array(x);
  plan(12, -1);
  VarPtr spectrum = dcomplex_array(transform(*in));
  // Replaces the forward plan as the current one, so the spectrum has to be computed before this
  // call.
  plan(12, 1);
  std::vector<cdouble> back = transform(*spectrum);
  // Neither direction scales its result, so the round trip multiplies each element by n = 12.
  for (cdouble &v : x) v *= 12.0;
  EXPECT_LT(max_abs_diff(back, x), tolerance(12));
}

TEST_F(Transform, RunsWithStrideOneWhateverThePlanWasMadeWith) {
  // The array below has 8 adjacent elements. Applying these strides would read up to index 7 * 2 =
  // 14 and write up to index 7 * 3 = 21, past the end of both arrays.
  plan(8, -1, 2, 3);
  std::vector<cdouble> x = test_signal(8);
  VarPtr in = dcomplex_array(x);
  EXPECT_LT(max_abs_diff(transform(*in), reference_dft(x, -1)), tolerance(8));
}

TEST_F(Transform, OtherNumericTypesAreConvertedFirst) {
  plan(16, -1);
  std::vector<cdouble> x(16);
  // Gives 0, 2, 4, 1, 3 and repeats. These small whole numbers are exact in each type of the loop,
  // so one reference computed from x serves them all.
  for (size_t j = 0; j < x.size(); ++j) x[j] = double((j * 7) % 5);  // fits every type
  for (minihost::TypeCode t : {minihost::Byte, minihost::Int, minihost::Long, minihost::Long64,
                               minihost::Float, minihost::Double, minihost::Complex}) {
    VarPtr in = array_of(t, x);
    std::vector<unsigned char> before = in->data;
    EXPECT_LT(max_abs_diff(transform(*in), reference_dft(x, -1)), 1e-5) << minihost::type_name(t);
    EXPECT_EQ(in->data, before) << minihost::type_name(t);
  }
}

// Whatever the host's conversion leaves in the imaginary parts of a real array's copy (the
// host zeroes them; a careless interpreter leaves them unset), real input is transformed
// as x + 0i, and complex input keeps its imaginary parts: bit for bit the transform of the
// same values given as double complex. (The unset parts' pattern reads as doubles of about
// -2.5e-127, which shift the result by far less than any tolerance: hence the exact check.)
struct InputType {
  const char *name;
  minihost::TypeCode storage;  // the minihost type holding the elements
  uint8_t code;                // the type code the module sees: minihost has no unsigned
                               // 16, 32 and 64-bit types, so those are retagged records
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name for a parameter
// instead of the struct's raw bytes.
static void PrintTo(const InputType &t, std::ostream *os) { *os << t.name; }
using ConversionCase = std::tuple<InputType, minihost::RealToDComplex>;
class TransformConversion : public Transform, public ::testing::WithParamInterface<ConversionCase> {
 protected:
  void TearDown() override {
    // The conversion mode is set through a free function and outlives the test object, so it is
    // put back here, where it also happens after a failed assertion. Otherwise later tests would
    // inherit the mode.
    minihost::set_real_to_dcomplex(minihost::RealToDComplex::ZeroImaginary);
    Transform::TearDown();
  }
};

// The values an array's elements hold, read as the type `code`.
static std::vector<cdouble> values_as(const minihost::Variable &v, uint8_t code) {
  // Starts from the elements as the storage type reads them; only codes 12, 13 and 15 are
  // overwritten below.
  std::vector<cdouble> out = elements(v);
  for (size_t i = 0; i < out.size(); ++i) {
    // The step comes from the storage type, so v must not be retagged yet when this is called.
    const unsigned char *p = v.data.data() + i * minihost::element_size(v.type());
    uint16_t u16;
    uint32_t u32;
    uint64_t u64;
    // The comma expression fills u16 first and then yields it. A stored 16-bit -1 has all bits set
    // and becomes 65535. Copying with memcpy avoids alignment and aliasing trouble.
    if (code == 12) out[i] = double((std::memcpy(&u16, p, 2), u16));
    if (code == 13) out[i] = double((std::memcpy(&u32, p, 4), u32));
    if (code == 15) out[i] = double((std::memcpy(&u64, p, 8), u64));
  }
  return out;
}

TEST_P(TransformConversion, GivesTheTransformOfTheValuesAsDoubleComplex) {
  auto [type, conversion] = GetParam();
  minihost::set_real_to_dcomplex(conversion);
  plan(16, -1);
  // Each type's extremes, signs and fractions (stored as each type takes them), so that a
  // value read with the wrong width or sign shows; complex values with imaginary parts.
  const double big = 9007199254740992.0,  // 2^53
      values[16] = {0,     1,      -1,    2.5,           127, 128,        255,         -128,
                    32767, -32768, 65535, -2147483648.0, 4e9, 2147483647, -big * 1000, big};
  std::vector<cdouble> x(16);
  // Complex input gets imaginary parts -1.5, -0.5, 0.5, 1.5 in turn, never zero, so dropping them
  // would change the result.
  for (size_t j = 0; j < x.size(); ++j)
    x[j] = {values[j], type.storage == minihost::Complex ? double(j % 4) - 1.5 : 0.0};
  VarPtr in = array_of(type.storage, x);
  // Expected values come from what the array holds, not from x, because narrow and integer types
  // cannot keep values such as 2.5 or 4e9 as given. This has to precede the retagging, since the
  // element size is looked up by type.
  std::vector<cdouble> held = values_as(*in, type.code);
  in->rec.type = type.code;
  std::vector<unsigned char> before = in->data;
  VarPtr same = dcomplex_array(held);
  std::vector<cdouble> expected = transform(*same);
  CallResult r = apply_plan(*in);  // not transform(): minihost counts no retagged elements
  ASSERT_TRUE(r.ok()) << r.error;
  std::vector<cdouble> y = elements(*r.value);
  EXPECT_EQ(y, expected) << "the same plan on the same values";
  double scale = 1;
  // Rounding error grows with the largest input, about 9e18 for DOUBLE, so the bound grows with
  // it. Starting at 1 keeps the bound from falling below tolerance(16).
  for (cdouble v : held) scale = std::max(scale, std::abs(v));
  EXPECT_LT(max_abs_diff(y, reference_dft(held, -1)), tolerance(16) * scale);
  EXPECT_EQ(in->data, before) << "only the converted copy is written";
}

INSTANTIATE_TEST_SUITE_P(
    Types, TransformConversion,
    ::testing::Combine(
        ::testing::Values(
            InputType{"BYTE", minihost::Byte, 1}, InputType{"INT", minihost::Int, 2},
            InputType{"LONG", minihost::Long, 3}, InputType{"FLOAT", minihost::Float, 4},
            InputType{"DOUBLE", minihost::Double, 5}, InputType{"COMPLEX", minihost::Complex, 6},
            InputType{"UINT", minihost::Int, 12}, InputType{"ULONG", minihost::Long, 13},
            InputType{"LONG64", minihost::Long64, 14}, InputType{"ULONG64", minihost::Long64, 15}),
        ::testing::Values(minihost::RealToDComplex::ZeroImaginary,
                          minihost::RealToDComplex::LeaveImaginaryUnset)),
    [](const ::testing::TestParamInfo<ConversionCase> &i) {
      bool unset = std::get<1>(i.param) == minihost::RealToDComplex::LeaveImaginaryUnset;
      return std::string(std::get<0>(i.param).name) +
             (unset ? "_imaginary_left_unset" : "_imaginary_zeroed");
    });

TEST_F(Transform, LengthOnePlanGivesTheValueBack) {
  plan(1, -1);
  VarPtr in = dcomplex_array({cdouble(2.5, -4)});
  // With one element the sum has a single term with factor 1, so the comparison can be exact.
  EXPECT_EQ(transform(*in), std::vector<cdouble>{cdouble(2.5, -4)});
}

TEST_F(Transform, ArrayLongerThanThePlanGetsAZeroTail) {
  plan(8, -1);
  std::vector<cdouble> x = test_signal(11);
  VarPtr in = dcomplex_array(x);
  std::vector<cdouble> y = transform(*in);
  // Has to be fatal: the iterators and indexes below rely on 11 elements being there.
  ASSERT_EQ(y.size(), 11u);
  std::vector<cdouble> head(y.begin(), y.begin() + 8),
      expected = reference_dft({x.begin(), x.begin() + 8}, -1);
  EXPECT_LT(max_abs_diff(head, expected), tolerance(8));
  // Elements 8 to 10 lie beyond the plan and must be exactly zero, not merely small.
  for (size_t i = 8; i < 11; ++i) EXPECT_EQ(y[i], cdouble(0)) << "element " << i;
}

TEST_F(Transform, EveryCallMakesANewArray) {
  plan(8, -1);
  VarPtr in = dcomplex_array(test_signal(8));
  // Both results stay alive together, so differing addresses prove separate arrays; a freed first
  // result could have its memory reused by the second.
  CallResult a = apply_plan(*in), b = apply_plan(*in);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value.get(), b.value.get());
  EXPECT_NE(a.value->data.data(), b.value->data.data());
  EXPECT_EQ(a.value->data, b.value->data);
  EXPECT_EQ(minihost::live_temporaries(), 0u) << "the host reclaimed everything else";
}

struct BadInput {
  const char *name;
  // A plain function pointer, which the captureless lambdas below convert to. The variable is thus
  // created inside the running test, after SetUp, and not while the parameters are registered.
  VarPtr (*make)();
  std::string error;
};
class TransformInput : public Transform, public ::testing::WithParamInterface<BadInput> {};

TEST_P(TransformInput, IsRefusedWithAHostError) {
  // A valid plan comes first, so that the refusal can only be due to the input and not to a
  // missing plan.
  plan(8, -1);
  VarPtr x = GetParam().make();
  CallResult r = apply_plan(*x);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(minihost::live_temporaries(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TransformInput,
    ::testing::Values(
        BadInput{"string", [] { return str("12345678"); },
                 "String expression not allowed in this context: <Expression>."},
        BadInput{"string_array",
                 [] { return minihost::make_string_array(std::vector<std::string>(8, "1")); },
                 "String expression not allowed in this context: <Expression>."},
        BadInput{"scalar", [] { return minihost::make_scalar(minihost::DComplex, 1.0); },
                 "Expression must be an array in this context: <Expression>."},
        BadInput{"undefined", [] { return minihost::make_undefined("X"); },
                 "Expression must be an array in this context: X."},
        BadInput{"two_dimensional",
                 [] {
                   // Holds 4 * 2 = 8 elements, exactly the plan's length, so only the shape can be
                   // the reason for refusing it.
                   return minihost::make_array(minihost::DComplex, {4, 2});
                 },
                 "Input array must be 1-D"},
        BadInput{"shorter_than_plan", [] { return dcomplex_array(test_signal(7)); },
                 "Input array is shorter than the plan"},
        BadInput{"converted_shorter_than_plan",
                 [] { return array_of(minihost::Double, test_signal(7)); },
                 "Input array is shorter than the plan"}),
    [](const ::testing::TestParamInfo<BadInput> &i) { return std::string(i.param.name); });

TEST_F(Transform, NoPlanYetIsAnError) {
  // The array itself is acceptable, which leaves the missing plan as the only cause of the error.
  VarPtr x = dcomplex_array(test_signal(8));
  CallResult r = apply_plan(*x);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error, "No plan to run: call FFTW_MAKE_PLAN with n > 0 and dir -1 or 1 first");
}
