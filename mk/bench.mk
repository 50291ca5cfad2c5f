# make bench: the module's cost next to FFTW 2 alone, and what wisdom saves, ending in a
# table of ratios. A Release build of its own in build/bench, outside make test.
#   BENCH_ARGS   more options for the binary, e.g. --benchmark_filter=raw
#   BENCH_CPU    the CPU the single-threaded cases are pinned to: auto (the least busy one,
#                default), a number, or empty for no pinning. The module's threaded cases
#                (n >= 4096) always run on every CPU the process may use.
BENCH_BUILD := $(BUILD)/bench
BENCH_ARGS ?=
BENCH_CPU ?= auto

.PHONY: bench bench-build
bench-build:
	@scripts/install-deps native bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DWISEFFT_BENCH=ON \
	  -DWISEFFT_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wisefft_bench wisefft_company minihost

bench: bench-build
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	echo "bench: $$(uptime | sed 's/^ *//'), $$(nproc) CPUs"; \
	echo "bench: single-threaded cases on CPU $${cpu:-any}, threaded ones on all"; \
	$(BENCH_BUILD)/wisefft_bench $${cpu:+--pin_cpu=$$cpu} $(BENCH_ARGS) || exit 1; \
	$(MAKE) bench-builds BENCH_CPU=$$cpu; \
	$(MAKE) bench-fftw3-run BENCH_CPU=$$cpu; \
	$(MAKE) bench-one-thread-run BENCH_CPU=$$cpu; \
	$(MAKE) bench-lengths-run BENCH_CPU=$$cpu; \
	$(MAKE) bench-wisdom-run BENCH_CPU=$$cpu; \
	bench/company $(BENCH_BUILD)

# make bench-wisdom: what a plan costs as the wisdom file grows: 1000 lengths planned in
# one session and again from its file, plans from files of 10, 100 and 1000 lengths, and
# 16 points at new strides with files of 10 and 10,000 entries, every session a process of
# its own (bench/wisdom_growth.cpp). Part of make bench. About 40 seconds.
BENCH_WISDOM_ROUNDS ?= 3

.PHONY: bench-wisdom bench-wisdom-run
bench-wisdom: bench-build
	@$(MAKE) bench-wisdom-run

bench-wisdom-run:
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	echo "bench-wisdom: $$(uptime | sed 's/^ *//'), on CPU $${cpu:-any}"; \
	$(BENCH_BUILD)/wisefft_bench $${cpu:+--pin_cpu=$$cpu} --wisdom_growth=$(BENCH_WISDOM_ROUNDS)

# make bench-company: sessions in company alone (part of make bench): K sessions at once on
# P CPUs, and a host running OpenMP work between calls, each as default / WISEFFT_THREADS=1
# (bench/company says how to choose the cases).
.PHONY: bench-company
bench-company: bench-build
	@bench/company $(BENCH_BUILD)

# make bench-builds: the module on one thread against FFTW's baseline build, on the FFTW
# build this processor gets, on at most the v3 one (WISEFFT_CPU=v3: the same build where
# the processor has no AVX-512) and on the baseline forced (WISEFFT_CPU=baseline), in
# alternating processes (each build is chosen once per process). Part of make bench.
BENCH_BUILD_ROUNDS ?= 2
BENCH_BUILD_CASES := --build_ratios --benchmark_repetitions=21 \
  '--benchmark_filter=^(raw\+alloc|module/dcomplex)/(256|4096|65536)$$'

# BENCH_BUILDS_RUN: the benchmark binary to run (make bench-win64 gives its own, under Wine).
BENCH_BUILDS_RUN ?= $(BENCH_BUILD)/wisefft_bench

.PHONY: bench-builds bench-builds-run
bench-builds: bench-build
	@$(MAKE) bench-builds-run

bench-builds-run:
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	for round in $$(seq $(BENCH_BUILD_ROUNDS)); do \
	  for cpu_setting in "" v3 baseline; do \
	    echo "== round $$round, WISEFFT_CPU=$$cpu_setting WISEFFT_THREADS=1, $$(uptime | sed 's/^ *//')"; \
	    WISEFFT_CPU=$$cpu_setting WISEFFT_THREADS=1 $(BENCH_BUILDS_RUN) \
	      $${cpu:+--pin_cpu=$$cpu} $(BENCH_BUILD_CASES) 2>/dev/null | sed -n '/^One thread/,$$p' || exit 1; \
	  done; \
	done

# make bench-fftw3: FFTW_ONE on one thread (WISEFFT_THREADS=1) divided by FFTW 3 on one
# thread, both into a new array, on each FFTW build this processor runs (as bench-builds),
# in alternating processes on the same pinned CPU. Part of make bench.
BENCH_FFTW3_ROUNDS ?= 2

.PHONY: bench-fftw3 bench-fftw3-run
bench-fftw3: bench-build
	@$(MAKE) bench-fftw3-run

# The same alternation as bench-builds, with the FFTW 3 cases.
bench-fftw3-run:
	@$(MAKE) bench-builds-run BENCH_BUILD_CASES=--fftw3_ratios BENCH_BUILD_ROUNDS=$(BENCH_FFTW3_ROUNDS)

# make bench-one-thread: FFTW_ONE on one thread (WISEFFT_THREADS=1, pinned) of the FFTW
# build this processor gets and of the v3 one, each shown beside every other such run kept
# in build/bench/one-thread (the native module's, each Windows DLL's: make bench-win64 and
# make bench-win32 add theirs), on the same processor. Part of make bench.
#   BENCH_ONE_THREAD_RUN   the benchmark binary (the Windows targets give theirs, under Wine)
#   BENCH_ONE_THREAD_NAME  the label of its runs: native, win64, win32-sse2, win32-x87
BENCH_ONE_THREAD_DIR := $(CURDIR)/$(BENCH_BUILD)/one-thread
BENCH_ONE_THREAD_RUN ?= $(BENCH_BUILD)/wisefft_bench
BENCH_ONE_THREAD_NAME ?= native

.PHONY: bench-one-thread bench-one-thread-run
bench-one-thread: bench-build
	@$(MAKE) bench-one-thread-run

bench-one-thread-run:
	@mkdir -p $(BENCH_ONE_THREAD_DIR)
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	for cpu_setting in "" v3; do \
	  echo "== $(BENCH_ONE_THREAD_NAME), WISEFFT_CPU=$$cpu_setting WISEFFT_THREADS=1, $$(uptime | sed 's/^ *//')"; \
	  beside=$$(for f in $(BENCH_ONE_THREAD_DIR)/*.txt; do [ -f "$$f" ] && echo "--beside=$$f"; done); \
	  WISEFFT_CPU=$$cpu_setting WISEFFT_THREADS=1 $(BENCH_ONE_THREAD_RUN) $${cpu:+--pin_cpu=$$cpu} \
	    --one_thread=$(BENCH_ONE_THREAD_DIR)/$(BENCH_ONE_THREAD_NAME) $$beside 2>/dev/null | \
	    sed -n '/^One thread, FFTW_ONE/,$$p' || exit 1; \
	done

# make bench-lengths: FFTW_ONE on one thread divided by FFTW 3 (both into a new array) over
# a fixed table of lengths with large prime factors and 24 lengths drawn at random from
# 1000-100000, with each length's plan, first plan and plan from the file beside FFTW 3's
# first plan; on the processor's own FFTW build and on at most the v3 one, with one seed
# (printed; BENCH_SEED sets it). Part of make bench. About 8 minutes a build.
BENCH_SEED ?= $(shell date +%s)

.PHONY: bench-lengths bench-lengths-run
bench-lengths: bench-build
	@$(MAKE) bench-lengths-run

bench-lengths-run:
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	for cpu_setting in "" v3; do \
	  echo "== lengths, WISEFFT_CPU=$$cpu_setting WISEFFT_THREADS=1, seed $(BENCH_SEED), $$(uptime | sed 's/^ *//')"; \
	  WISEFFT_CPU=$$cpu_setting WISEFFT_THREADS=1 $(BENCH_BUILD)/wisefft_bench \
	    $${cpu:+--pin_cpu=$$cpu} --length_ratios=$(BENCH_SEED) 2>/dev/null | sed -n '/^One thread/,$$p' || exit 1; \
	done

# make bench-plans: the plans the module's planner window chooses next to those of FFTW's
# own 10 ms window (bench/plan_quality.cpp). About 6 minutes, 4 with BENCH_PLAN_ROUNDS=3.
#   BENCH_PLAN_ROUNDS  cold plans of each length, direction and window (default 5)
#   BENCH_PLAN_BUSY    1: a busy loop shares the CPU while the module makes its cold plans
#   BENCH_ARGS         e.g. --plan_lengths=256,4096 (default 256, 1088, 4096, 65536, 2^20)
BENCH_PLAN_ROUNDS ?= 5
BENCH_PLAN_BUSY ?=

.PHONY: bench-plans
bench-plans: bench-build
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	echo "bench-plans: $$(uptime | sed 's/^ *//'), $$(nproc) CPUs, on CPU $${cpu:-any}"; \
	$(BENCH_BUILD)/wisefft_bench $${cpu:+--pin_cpu=$$cpu} --plan_quality=$(BENCH_PLAN_ROUNDS) \
	  $(if $(BENCH_PLAN_BUSY),--plan_busy) $(BENCH_ARGS); \
	echo "bench-plans: done, $$(uptime | sed 's/^ *//')"

# make bench-win32: the same benchmark built for 32-bit Windows and run under Wine, once
# with FFTW built for SSE2 and once for x87, each compared with the native run's medians
# (make bench first). Needs the Windows build (cmake/mingw-i686.cmake).
BENCH_WIN32_TARGETS := win32-sse2 win32-x87

.PHONY: bench-win32
bench-win32:
	@[ -f cmake/mingw-i686.cmake ] || { echo "bench-win32: no Windows build in this tree"; exit 1; }
	@scripts/install-deps native win32 bench
	@fftw/library/build-fftw2 native $(BUILD)/fftw2/native  # the deb-src entry the next step needs
	@scripts/build-benchmark-win32 cmake/mingw-i686.cmake $(BUILD)/benchmark-win32
	@for t in $(BENCH_WIN32_TARGETS); do \
	  cmake -S . -B $(BUILD)/bench-$$t -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DWISEFFT_BENCH=ON -DWISEFFT_TESTS=OFF -DWISEFFT_FFTW_TARGET=$$t \
	    -Dbenchmark_DIR=$(CURDIR)/$(BUILD)/benchmark-win32/lib/cmake/benchmark >/dev/null \
	  && cmake --build $(BUILD)/bench-$$t -j$(JOBS) --target wisefft_bench || exit 1; \
	done
	@[ -f $(BENCH_BUILD)/medians.txt ] || echo "bench-win32: no native medians to compare with (make bench)"
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	echo "bench: $$(uptime | sed 's/^ *//'), $$(nproc) CPUs"; \
	echo "bench: single-threaded cases on CPU $${cpu:-any}, threaded ones on all"; \
	for t in $(BENCH_WIN32_TARGETS); do \
	  echo "== $$t, under Wine"; \
	  scripts/wine-run $(BUILD)/bench-$$t/wineprefix $(BUILD)/bench-$$t/wisefft_bench.exe \
	    $${cpu:+--pin_cpu=$$cpu} --compare=$(CURDIR)/$(BENCH_BUILD)/medians.txt $(BENCH_ARGS) || exit 1; \
	done; \
	for t in $(BENCH_WIN32_TARGETS); do \
	  $(MAKE) bench-one-thread-run BENCH_CPU=$$cpu BENCH_ONE_THREAD_NAME=$$t \
	    BENCH_ONE_THREAD_RUN="scripts/wine-run $(BUILD)/bench-$$t/wineprefix $(BUILD)/bench-$$t/wisefft_bench.exe" || exit 1; \
	done

# make bench-sweep: the first plan of every length from 1000 to 1299, the module's against
# FFTW 3's, each in a fresh process (bench/plan-sweep). About 40 seconds.
.PHONY: bench-sweep
bench-sweep: bench-build
	@BENCH_CPU=$(filter-out auto,$(BENCH_CPU)) bench/plan-sweep $(BENCH_BUILD)
