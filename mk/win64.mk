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
	cd $(WIN64_BUILD) && ctest --output-on-failure -j$(JOBS)

EXTRA_TESTS += test-win64
