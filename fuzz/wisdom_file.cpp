// Fuzz target: any bytes as the wisdom file's content. The module screens them, hands
// what it keeps to the library's import and plans once; the process must survive every
// input, every entry kept must be one the library's reader takes on its own, damage must
// be reported, and the plan must compute the transform.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#include <fftw.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "wisdom.h"

using minihost::DComplex;
using minihost::Long;

namespace {

struct PlanKey {
  int n = 16, dir = -1, istride = 1, ostride = 1;
};

// Plans what the file's first entry is about when that is a small plan of ours, so that
// the entries the fuzzer writes are the ones the planner looks up.
PlanKey key_from_text(const uint8_t *data, size_t size) {
  PlanKey key;
  std::string text(reinterpret_cast<const char *>(data), size < 4096 ? size : 4096);
  size_t first = text.find('(');
  size_t entry = first == std::string::npos ? first : text.find('(', first + 1);
  if (entry == std::string::npos) return key;
  const char *p = text.c_str() + entry + 1;
  long field[6];
  for (long &f : field) {
    char *end;
    errno = 0;
    f = std::strtol(p, &end, 10);
    if (end == p || errno) return key;
    p = end;
  }
  if (field[0] >= 1 && field[0] <= 64) key.n = int(field[0]);
  if (field[2] == -1 || field[2] == 1) key.dir = int(field[2]);
  if (field[4] >= 1 && field[4] <= 8) key.istride = int(field[4]);
  if (field[5] >= 1 && field[5] <= 8) key.ostride = int(field[5]);
  return key;
}

bool is(const minihost::Message &m, const char *text) { return m.text == text; }

// Screens the file as the module's load will; the library must take what is kept whole,
// and each kept entry on its own (its fatal error handler aborts).
wisdom_screening check_screen() {
  FILE *f = std::fopen(fuzz::wisdom_path().c_str(), "r");
  if (!f) fuzz::fail("cannot read %s", fuzz::wisdom_path().c_str());
  char *kept;
  wisdom_screening screening = screen_wisdom(f, &kept);
  std::fclose(f);
  if (!kept) {
    if (screening != wisdom_refused) fuzz::fail("the screen kept nothing of a file it took");
    return screening;
  }
  std::string text = kept;
  std::free(kept);
  if (screening == wisdom_refused) fuzz::fail("the screen kept text of a file it refused");
  if (fftw_import_wisdom_from_string(text.c_str()) != FFTW_SUCCESS)
    fuzz::fail("the library refused the screened text: %s", text.c_str());
  for (size_t at = text.find('(', 1); at != std::string::npos; at = text.find('(', at + 1)) {
    std::string entry = text.substr(at, text.find(')', at) + 1 - at);
    std::string alone = "(" + fuzz::wisdom_version() + " " + entry + ")";
    fftw_forget_wisdom();
    if (fftw_import_wisdom_from_string(alone.c_str()) != FFTW_SUCCESS)
      fuzz::fail("the library refused a kept entry on its own: %s", entry.c_str());
  }
  fftw_forget_wisdom();
  return screening;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::init();
  fuzz::wisdom_version();  // taken while the library's wisdom is empty
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::reset_module();
  fuzz::write_wisdom_file(data, size);
  wisdom_screening screening = check_screen();
  PlanKey key = key_from_text(data, size);

  // Sample arrays exactly as long as the plan reaches.
  auto n = minihost::make_scalar(Long, key.n);
  auto dir = minihost::make_scalar(Long, key.dir);
  auto istride = minihost::make_scalar(Long, key.istride);
  auto ostride = minihost::make_scalar(Long, key.ostride);
  auto in = minihost::make_array(DComplex, {int64_t(key.n - 1) * key.istride + 1});
  auto out = minihost::make_array(DComplex, {int64_t(key.n - 1) * key.ostride + 1});
  minihost::CallResult plan = minihost::call(
      "FFTW_MAKE_PLAN", {n.get(), dir.get(), in.get(), istride.get(), out.get(), ostride.get()});
  if (!plan.ok()) fuzz::fail("FFTW_MAKE_PLAN ended with an error: %s", plan.error.c_str());
  fuzz::check_plan_result(*plan.value);

  // The load reports an import, after "Bad wisdom data?" exactly when the screen found
  // something it could not keep.
  const auto &m = plan.messages;
  size_t i = 0;
  bool reported = i < m.size() && is(m[i], "Bad wisdom data?");
  if (reported != (screening != wisdom_whole))
    fuzz::fail("damage %s", reported ? "reported in a whole file" : "not reported");
  if (reported) ++i;
  if (i >= m.size() || !is(m[i], "Imported wisdom from file."))
    fuzz::fail("the wisdom load did not report an import");
  for (++i; i < m.size(); ++i)
    if (!is(m[i], "Wrote wisdom to file") && !is(m[i], "Couldn't write wisdom file"))
      fuzz::fail("unexpected message after the load: %s", m[i].text.c_str());

  auto x = minihost::make_array(DComplex, {key.n});
  for (int k = 0; k < key.n; ++k) minihost::set_element(*x, size_t(k), {double(k % 5), -1.0});
  minihost::CallResult y = minihost::call("FFTW_ONE", {x.get()});
  if (!y.ok()) fuzz::fail("FFTW_ONE after a plan ended with an error: %s", y.error.c_str());
  fuzz::check_transform(*x, *y.value, key.n, key.dir);
  // Everything the input made is released again, so that libFuzzer's leak check (run
  // whenever an input leaves more allocations than it found) stays quiet unless leaking.
  fuzz::reset_module();
  return 0;
}
