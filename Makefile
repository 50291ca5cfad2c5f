# wisefft: every target installs what it needs first (scripts/install-deps).
#   make demo    build, then run the example script twice to show the wisdom file at work
#   make test    build and run the whole suite: the development build, a sanitizer build,
#                and every suite mk/*.mk adds to EXTRA_TESTS (64-bit host API, Windows
#                under Wine, bounded fuzzing, memcheck)
# Further targets from mk/*.mk: win32, win64, linux64, bench, bench-plans, bench-win32,
# bench-win64, fuzz.
BUILD := build
JOBS := $(shell nproc)
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
EXTRA_TESTS :=
# Every suite's ctest: a run that finds no test fails; a failing test shows its output.
CTEST := ctest --no-tests=error --output-on-failure

include $(sort $(wildcard mk/*.mk))

.PHONY: all deps build demo test test-native test-asan clean
all: build

deps:
	@scripts/install-deps native

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

demo: build
	@scripts/demo $(BUILD)

test-native: build
	cd $(BUILD) && $(CTEST) -j$(JOBS)

test-asan: deps
	@cmake -S . -B $(BUILD)/asan $(CMAKE_FLAGS) -DWISEFFT_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)/asan -j$(JOBS)
	cd $(BUILD)/asan && $(CTEST) -j$(JOBS)

test: test-native test-asan $(EXTRA_TESTS)

clean:
	rm -rf $(BUILD)
