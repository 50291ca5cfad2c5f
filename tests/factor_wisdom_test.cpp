// Wisdom for the steps of a factor with no twiddle codelet of the library's (11, 13, 17
// and up): a generic or a Rader step, or the module's Rader step with its convolution
// padded. The module's library applies that wisdom like any
// other, for the factor the entry's signature names; an older file has 0 there, which
// names the factor only where the length has one such factor.
// Measuring zeroes the double-complex input sample, so a call that left its sample arrays
// as they were planned from wisdom alone.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support.h"

namespace {

// The library's node types in an entry; 8 the module's padded Rader step.
const int generic_step = 2, rader_step = 3, padded_rader_step = 8;

struct Planned {
  CallResult result;
  bool touched;  // the planner wrote into the sample arrays
  std::vector<cdouble> transform;
};

Planned plan_and_transform(int32_t n, int32_t dir) {
  const cdouble one(1, -1);
  VarPtr in = dcomplex_array(std::vector<cdouble>(size_t(n), one));
  VarPtr out = dcomplex_array(std::vector<cdouble>(size_t(n), one));
  Planned p{make_plan(*lng(n), *lng(dir), *in, *lng(1), *out, *lng(1)), false, {}};
  EXPECT_TRUE(p.result.ok()) << "n=" << n << ": " << p.result.error;
  for (const VarPtr *v : {&in, &out})
    for (cdouble x : elements(**v)) p.touched = p.touched || x != one;
  VarPtr x = dcomplex_array(test_signal(size_t(n)));
  CallResult y = apply_plan(*x);
  EXPECT_TRUE(y.ok()) << y.error;
  if (y.ok()) p.transform = elements(*y.value);
  return p;
}

// Lengths whose plans hold generic or Rader steps: at the top, below a twiddle step, two
// such factors (11 and 13), one twice (17^2), a factor too large for a generic step (617),
// a Rader step whose convolution, of 256 points, beats the padded one of 512 (2 * 257), a
// prime whose Rader convolution is padded (4099: FFTW's own, of 4098 = 2 * 3 * 683, is
// several times slower).
const int32_t step_lengths[] = {34, 143, 289, 1234, 2 * 257, 4099};

// What the child wrote: for each length and direction, whether it touched its samples,
// then the bits of its transform.
std::string child_report() { return std::string(std::getenv("IDL_FFTW_WISDOM")) + ".child"; }

std::string report_of(const Planned &p) {
  std::ostringstream out;
  out.precision(17);
  out << p.touched;
  for (cdouble x : p.transform) out << ' ' << x.real() << ' ' << x.imag();
  out << '\n';
  return out.str();
}

}  // namespace

// A new session planning from the file the first one wrote.
TEST(FactorWisdomChild, DISABLED_PlansFromTheFile) {
  load_module();
  std::ofstream report(child_report(), std::ios::binary | std::ios::trunc);
  for (int32_t n : step_lengths)
    for (int32_t dir : {-1, 1}) {
      Planned p = plan_and_transform(n, dir);
      EXPECT_EQ(message_texts(p.result),
                (n == step_lengths[0] && dir == -1
                     ? std::vector<std::string>{"Imported wisdom from file."}
                     : std::vector<std::string>{}))
          << "n=" << n << " dir=" << dir;
      report << report_of(p);
    }
}

class FactorWisdom : public WisdomTest {};

TEST_F(FactorWisdom, GenericAndRaderStepsComeBackFromTheFileWithoutMeasuring) {
  use_seed();
  // Whether FFTW's Rader step or the padded one wins depends on the build and the load
  // (under valgrind, even at 4099): a padded step of 17 over FFTW's 32-point leaf (its
  // descriptor's signature 705) is in the file from the start, for 34 to plan over.
  const std::string seed = read_file(wisdom);
  write_file(wisdom, seed.substr(0, seed.rfind(')')) +
                         " (17 529 -1 0 1 1 8 17 0) (32 529 -1 0 1 1 0 705 0))");
  std::string expected;
  for (int32_t n : step_lengths)
    for (int32_t dir : {-1, 1}) {
      Planned p = plan_and_transform(n, dir);
      ASSERT_TRUE(p.touched) << "n=" << n << ": not measured, this test shows nothing";
      const std::vector<cdouble> want = reference_dft(test_signal(size_t(n)), dir);
      EXPECT_LT(max_abs_diff(p.transform, want), 1e-13 * largest_abs(want)) << "n=" << n;
      expected += report_of({{}, false, p.transform});
    }
  const std::string file = read_file(wisdom);
  ASSERT_TRUE(has_step(file, padded_rader_step)) << file;
  const fs::file_time_type stamp = fs::last_write_time(wisdom);

  ASSERT_EQ(run_child_case("FactorWisdomChild.DISABLED_PlansFromTheFile"), 0);
  EXPECT_EQ(read_file(child_report()), expected) << "measured again, or another plan";
  EXPECT_EQ(read_file(wisdom), file);
  EXPECT_EQ(fs::last_write_time(wisdom), stamp);
}

// A file the module did not write: one entry of a generic or Rader step for n (with the
// sub-plans it needs) besides the seeded wisdom.
struct OlderEntry {
  const char *name;
  int32_t n;
  int type, signature;
  bool applied;  // planned from it, without measuring
};

class FactorWisdomEntries : public WisdomTest, public ::testing::WithParamInterface<OlderEntry> {};

TEST_P(FactorWisdomEntries, AreAppliedWhereTheyNameOneFactor) {
  const OlderEntry &c = GetParam();
  use_seed();
  const std::string seed = read_file(wisdom);
  auto entry = [](int32_t n, int type, int signature) {
    return " (" + std::to_string(n) + " 529 -1 0 1 1 " + std::to_string(type) + " " +
           std::to_string(signature) + " 0)";
  };
  // 17^2 over 17, 17 over 1 (seeded); a padded step of 17 over FFTW's 32-point leaf
  // (its descriptor's signature 705).
  std::string added = entry(c.n, c.type, c.signature);
  if (c.n == 289) added += entry(17, rader_step, 17);
  if (c.type == padded_rader_step) added += entry(32, 0, 705);
  write_file(wisdom, seed.substr(0, seed.rfind(')')) + added + ")");

  Planned p = plan_and_transform(c.n, -1);
  EXPECT_LT(max_abs_diff(p.transform, reference_dft(test_signal(size_t(c.n)), -1)), 1e-9);
  EXPECT_EQ(p.touched, !c.applied);
  if (c.applied) {
    EXPECT_EQ(message_texts(p.result), std::vector<std::string>{"Imported wisdom from file."});
    EXPECT_EQ(wisdom_entries(p.result.value->strings.at(0)), wisdom_entries(read_file(wisdom)));
  } else {
    EXPECT_EQ(message_texts(p.result),
              (std::vector<std::string>{"Imported wisdom from file.", "Wrote wisdom to file"}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FactorWisdomEntries,
    ::testing::Values(
        OlderEntry{"RaderOfAPrime", 17, rader_step, 0, true},
        OlderEntry{"GenericOfAPrime", 17, generic_step, 0, true},
        OlderEntry{"RaderNamingItsFactor", 17, rader_step, 17, true},
        OlderEntry{"RaderOfAFactorTwice", 289, rader_step, 0, true},
        OlderEntry{"GenericOfTwoFactors", 17 * 19, generic_step, 0, false},
        OlderEntry{"RaderOfNoFactor", 21, rader_step, 0, false},
        OlderEntry{"GenericOfAFactorTooLarge", 2 * 101, generic_step, 0, false},
        OlderEntry{"RaderNamingAnotherFactor", 17, rader_step, 4, false},
        OlderEntry{"RaderNamingANegativeFactor", 17, rader_step, -17, false},
        OlderEntry{"PaddedRaderOfAPrime", 17, padded_rader_step, 17, true},
        OlderEntry{"PaddedRaderOfTwoButterflies", 2 * 17, padded_rader_step, 17, true},
        OlderEntry{"PaddedRaderNamingNoPrime", 17, padded_rader_step, 0, false},
        OlderEntry{"PaddedRaderOfAFactorWithACodelet", 3 * 7, padded_rader_step, 7, false},
        OlderEntry{"PaddedRaderNamingAComposite", 17 * 19, padded_rader_step, 17 * 19, false},
        OlderEntry{"PaddedRaderNamingAnotherPrime", 17, padded_rader_step, 19, false}),
    [](const ::testing::TestParamInfo<OlderEntry> &i) { return std::string(i.param.name); });
