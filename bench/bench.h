// Pieces of the benchmark binary shared between its files.
// Copyright (C) 2026 the wisefft developers. GPL-2.0-or-later.
#ifndef WISEFFT_BENCH_H
#define WISEFFT_BENCH_H

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "minihost.h"

// FFTW 2's plan (fftw.h), for plan_steps.
struct fftw_plan_struct;

namespace bench {

// FFTW_MAKE_PLAN's six arguments for length n and direction dir, stride 1.
struct PlanArgs {
  minihost::VarPtr n, dir, in, istride, out, ostride;
  explicit PlanArgs(int length, int direction = -1)
      : n(minihost::make_scalar(minihost::Long, length)),
        dir(minihost::make_scalar(minihost::Long, direction)),
        in(minihost::make_array(minihost::DComplex, {length})),
        istride(minihost::make_scalar(minihost::Long, 1)),
        out(minihost::make_array(minihost::DComplex, {length})),
        ostride(minihost::make_scalar(minihost::Long, 1)) {}
  std::vector<minihost::Variable *> args() const {
    return {n.get(), dir.get(), in.get(), istride.get(), out.get(), ostride.get()};
  }
};

// Transform lengths, the lengths whose planning is timed, and lengths with a prime factor
// of 17 or more (generic and Rader steps) whose plan from the file is timed.
extern const std::vector<int> transform_lengths;
// FFTW_ONE next to FFTW 3 on one thread (--fftw3_ratios; --fftw3_lengths replaces them).
extern std::vector<int> fftw3_ratio_lengths;
extern const std::vector<int> plan_lengths;
extern const std::vector<int> prime_factor_lengths;

// The lengths real data has (--length_ratios, length_table.cpp): a fixed table of lengths
// with large prime factors, and `count` lengths drawn from 1000 to 100000 by `seed`.
extern const std::vector<int> fixed_table_lengths;
std::vector<int> random_lengths(unsigned seed, int count);
// The steps of an FFTW 2 plan from the top, e.g. "t4 P2539(5082) n1" (a struct, not fftw.h's
// fftw_plan: FFTW 3's header, which fftw3_case.cpp reads, has names of its own for it).
std::string plan_steps(const ::fftw_plan_struct *plan);
// Their table: FFTW_ONE / FFTW 3, each length's steps, its first plan and plan from the file.
void print_length_ratios(const std::map<std::string, double> &medians, const char *build,
                         unsigned seed, const std::vector<int> &drawn,
                         const std::map<int, std::string> &steps);

// FFTW 3's first plan of n (FFTW_MEASURE, no wisdom) in this process: seconds, or -1
// without FFTW 3 (fftw3_case.cpp).
double fftw3_first_plan(int n);

// Switching between plans already made (plan/switch) and a filter loop (filter), at
// these lengths: switch_case.cpp. Prepare plans both directions of each in the module,
// after the module is loaded; register adds the cases, slow ones with that many
// repetitions.
extern const std::vector<int> switch_lengths;
extern const std::vector<int> filter_lengths;
bool prepare_switch_cases();
void register_switch_cases(int slow_repetitions);

// From this length on the module runs a transform on several threads (routines/
// threads.cpp): those cases run on every CPU, the others on the pinned one.
constexpr int threaded_from = 4096;
// --pin_cpu (or -1) and the CPUs the process may use, taken once at the start; then each
// case puts itself on one CPU or on all of them before it runs.
void remember_cpus(int pin_cpu);
void run_on_one_cpu();
void run_on_every_cpu();
// Where a case through the module with transforms of n points runs: on every CPU where
// they run on threads (a thread the module starts inherits its caller's CPUs), else on one.
void run_where_the_module_runs(int n);

// Where the benchmark keeps its wisdom files between runs (beside the binary).
std::string data_dir();

// The module built with FFTW's own 10 ms planner window beside the binary, or "" in a
// build without it (bench/CMakeLists.txt).
std::string module_10ms_path();

// FFTW_MAKE_PLAN(n, dir) as the first call of a child process of this program that loads
// `module` with `wisdom_file` as its wisdom file: the call's seconds and, unless null, the
// wisdom text it returned. False when the child failed.
bool plan_in_child(int n, int dir, const std::string &module, const std::string &wisdom_file,
                   double *seconds, std::string *wisdom);

// IDL_FFTW_WISDOM for this process and the module's next load; loading a module as
// minihost does, true when its load entry succeeded.
void set_wisdom_file(const std::string &path);
bool load_module(const std::string &path);

// --wisdom_growth=R (wisdom_growth.cpp): R rounds of sessions, each a child process of
// `self` that loads `module` (on CPU pin_cpu, or any with -1), that plan lengths one after
// another, cold and from the file they wrote, and 16 points at new strides with files of
// 10 and 10,000 entries, the files in `folder` (beside the binary when empty); prints the
// tables and the goals' ratios, returns the exit status.
int run_wisdom_growth(const std::string &self, int rounds, int pin_cpu, const std::string &module,
                      const std::string &folder);
// One such session in this process (--growth-session=WALK:FIRST:COUNT, with --wisdom and --module):
// prints each FFTW_MAKE_PLAN's seconds, a line each.
int run_growth_session(const std::string &walk, const std::string &module,
                       const std::string &wisdom_file);

// --plan_quality=R (plan_quality.cpp): R cold plans of each length (its own four when
// `lengths` is empty), both directions, with either window, then every plan timed by this
// program's FFTW; prints the tables and returns the exit status. With a plans file (which
// each run writes: quality-plans.txt beside the binary), times the plans in it instead.
int run_plan_quality(int rounds, std::vector<int> lengths, const std::string &plans_file,
                     bool busy);

// FFTW 3 next to FFTW 2: registers fftw3/N when the library can be loaded.
void register_fftw3(const std::string &wisdom_file, const std::vector<int> &lengths);

// Median and minimum real time, in seconds, of every benchmark run, by name ("raw/16").
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  explicit MedianReporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run> &runs) override;
  const std::map<std::string, double> &medians() const { return medians_; }
  const std::map<std::string, double> &minimums() const { return minimums_; }

 private:
  std::map<std::string, double> medians_, minimums_;
};

// The fastest repetition, as a statistic next to the median.
double minimum(const std::vector<double> &v);

// The ratio table computed from those medians, printed to standard output.
// `what` names the statistic ("median"); the planning rows only with `plans`.
void print_ratio_table(const std::map<std::string, double> &times, const char *what, bool plans);
// module/dcomplex / raw+alloc of a run on one thread, against the target of the FFTW build
// the module runs (its wisefft_fftw_copy_name).
void print_build_ratios(const std::map<std::string, double> &medians, const char *build);
// FFTW_ONE (module/dcomplex) on one thread divided by FFTW 3 into a new array (fftw3+alloc).
void print_fftw3_ratios(const std::map<std::string, double> &medians, const char *build);

// Medians as lines "name seconds", for comparing builds with each other.
bool write_medians(const std::map<std::string, double> &medians, const std::string &path);
std::map<std::string, double> read_medians(const std::string &path);
// FFTW_ONE on one thread (module/dcomplex at fftw3_ratio_lengths) of this run, labelled,
// beside those of other runs (labelled files of write_medians): times and this ÷ each.
void print_one_thread_table(const std::string &label, const std::map<std::string, double> &medians,
                            const std::vector<std::pair<std::string, std::string>> &beside);
// How this run's times compare with another build's (e.g. Windows under Wine with native).
void print_comparison(const std::map<std::string, double> &medians,
                      const std::map<std::string, double> &other, const std::string &other_name);

}  // namespace bench

#endif
