# 64-bit Windows: wisefft.dll for x86-64 with the host's own API names from idl.dll and its
# 64-bit records (WISEFFT_HOST_API=1), cross-built with MinGW-w64, its test suite run under
# 64-bit Wine.
#   make win64       everything into build/win64, and build/win64/wisefft-<version>-win64.zip
#   make test-win64  the 64-bit Windows suite under Wine (part of make test)
WIN64_BUILD := $(BUILD)/win64

.PHONY: deps-win64 win64 test-win64
deps-win64:
	@scripts/install-deps native win64

win64: deps-win64
	@cmake -S . -B $(WIN64_BUILD) $(CMAKE_FLAGS) -DWISEFFT_HOST_API=1 \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake >/dev/null
	@cmake --build $(WIN64_BUILD) -j$(JOBS)
	@ls -l $(WIN64_BUILD)/wisefft-*-win64.zip

test-win64: win64
	cd $(WIN64_BUILD) && $(CTEST) -j$(JOBS)

EXTRA_TESTS += test-win64

# make bench-win64: the benchmark built for 64-bit Windows and run under Wine, its medians
# compared with the native run's (make bench first), as make bench-win32 does for 32 bits;
# then the one-thread ratios of each FFTW build, as make bench-builds gives them natively,
# and its FFTW_ONE on one thread beside the native module's and the other DLLs' runs
# (make bench-one-thread).
BENCH_WIN64 := $(BUILD)/bench-win64

.PHONY: bench-win64
bench-win64:
	@scripts/install-deps native win64 bench
	@fftw/library/build-fftw2 native $(BUILD)/fftw2/native  # the deb-src entry the next step needs
	@scripts/build-benchmark-win32 cmake/mingw-x86_64.cmake $(BUILD)/benchmark-win64
	@cmake -S . -B $(BENCH_WIN64) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DWISEFFT_BENCH=ON -DWISEFFT_TESTS=OFF -DWISEFFT_HOST_API=1 \
	  -Dbenchmark_DIR=$(CURDIR)/$(BUILD)/benchmark-win64/lib/cmake/benchmark >/dev/null
	@cmake --build $(BENCH_WIN64) -j$(JOBS) --target wisefft_bench
	@[ -f $(BENCH_BUILD)/medians.txt ] || echo "bench-win64: no native medians to compare with (make bench)"
	@cpu='$(BENCH_CPU)'; [ "$$cpu" != auto ] || cpu=$$(bench/quiet-cpu); \
	echo "bench: $$(uptime | sed 's/^ *//'), $$(nproc) CPUs"; \
	echo "bench: single-threaded cases on CPU $${cpu:-any}, threaded ones on all"; \
	echo "== win64, under Wine"; \
	scripts/wine-run --win64 $(BENCH_WIN64)/wineprefix $(BENCH_WIN64)/wisefft_bench.exe \
	  $${cpu:+--pin_cpu=$$cpu} --compare=$(CURDIR)/$(BENCH_BUILD)/medians.txt $(BENCH_ARGS) || exit 1; \
	$(MAKE) bench-builds-run BENCH_CPU=$$cpu \
	  BENCH_BUILDS_RUN="scripts/wine-run --win64 $(BENCH_WIN64)/wineprefix $(BENCH_WIN64)/wisefft_bench.exe" || exit 1; \
	$(MAKE) bench-one-thread-run BENCH_CPU=$$cpu BENCH_ONE_THREAD_NAME=win64 \
	  BENCH_ONE_THREAD_RUN="scripts/wine-run --win64 $(BENCH_WIN64)/wineprefix $(BENCH_WIN64)/wisefft_bench.exe"
