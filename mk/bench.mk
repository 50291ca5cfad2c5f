# make bench: the module's cost next to FFTW 2 alone, and what wisdom saves, ending in a
# table of ratios. A Release build of its own in build/bench, outside make test.
#   BENCH_ARGS   more options for the binary, e.g. --benchmark_filter=raw
#   BENCH_CPU    the CPU to pin the run to: auto (the least busy one, default), a number,
#                or empty for no pinning
BENCH_BUILD := $(BUILD)/bench
BENCH_ARGS ?=
BENCH_CPU ?= auto

.PHONY: bench bench-build
bench-build:
	@scripts/install-deps native bench
	@cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DWISEFFT_BENCH=ON \
	  -DWISEFFT_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j$(JOBS) --target wisefft_bench

bench: bench-build
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	pin=; if [ -n "$$cpu" ] && command -v taskset >/dev/null; then pin="taskset -c $$cpu"; fi; \
	echo "bench: $$(uptime | sed 's/^ *//')"; echo "bench: running on CPU $${cpu:-any}"; \
	$$pin $(BENCH_BUILD)/wisefft_bench $(BENCH_ARGS)
