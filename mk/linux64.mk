# The module for 64-bit Linux builds of the real host: the host's own API names and its
# 64-bit records (WISEFFT_HOST_API=1), in build/linux64, with the whole suite run there.
#   make linux64       build/linux64/wisefft-<version>-linux-x86_64.tar.gz
#   make test-linux64  the suite against the stand-in host in the same binding
LINUX64 := $(BUILD)/linux64

.PHONY: linux64 linux64-build test-linux64
# After the development build, which has already built FFTW 2 into the build tree both
# share: two configure steps must never build it at once.
linux64-build: build
	@cmake -S . -B $(LINUX64) $(CMAKE_FLAGS) -DWISEFFT_HOST_API=1 >/dev/null
	@cmake --build $(LINUX64) -j$(JOBS)

linux64: linux64-build
	@cmake --build $(LINUX64) --target package_linux64
	@ls -l $(LINUX64)/wisefft-*-linux-x86_64.tar.gz

test-linux64: linux64-build
	cd $(LINUX64) && $(CTEST) -j$(JOBS)

EXTRA_TESTS += test-linux64
