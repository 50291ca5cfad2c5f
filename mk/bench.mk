# make bench: the module's cost next to FFTW 2 alone, and what wisdom saves, ending in a
# table of ratios. A Release build of its own in build/bench, outside make test.
#   BENCH_ARGS   more options for the binary, e.g. --benchmark_filter=raw
#   BENCH_CPU    the CPU to pin the run to (default: the last one; empty: no pinning)
BENCH_BUILD := $(BUILD)/bench
BENCH_ARGS ?=
BENCH_CPU ?= $(shell echo $$(( $(JOBS) - 1 )))
BENCH_PIN := $(if $(strip $(BENCH_CPU)),$(shell command -v taskset >/dev/null && echo taskset -c $(BENCH_CPU)))

.PHONY: bench bench-build
bench-build:
	@scripts/install-deps native bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DWISEFFT_BENCH=ON \
	  -DWISEFFT_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wisefft_bench

bench: bench-build
	@echo "load:$$(uptime)"
	$(BENCH_PIN) $(BENCH_BUILD)/wisefft_bench $(BENCH_ARGS)
