# Fuzzing (fuzz/): the module under libFuzzer, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, FFTW instrumented as well (build/fuzz). After the
# development build, which fetches the FFTW source all builds share.
#   make test-fuzz   replay fuzz/regressions, then every target for FUZZ_TEST_TIME seconds
#   make fuzz        every target for FUZZ_TIME seconds on FUZZ_WORKERS processes each
FUZZ_BUILD := $(BUILD)/fuzz
FUZZ_TEST_TIME ?= 60
FUZZ_TIME ?= 1800
FUZZ_WORKERS ?= 3

EXTRA_TESTS += test-fuzz

.PHONY: fuzz-build test-fuzz fuzz
fuzz-build: build
	@scripts/install-deps native fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DWISEFFT_SANITIZE=ON \
	  -DWISEFFT_FUZZ=ON -DWISEFFT_TESTS=OFF -DWISEFFT_FFTW_TARGET=fuzz >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@rm -rf $(FUZZ_BUILD)/seeds && $(FUZZ_BUILD)/make_corpus $(FUZZ_BUILD)/seeds

test-fuzz: fuzz-build
	cd $(FUZZ_BUILD) && $(CTEST)
	@fuzz/run $(FUZZ_BUILD) $(FUZZ_TEST_TIME) 1

fuzz: fuzz-build
	@fuzz/run $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_WORKERS)
