# 32-bit Windows: wisefft.dll cross-built with MinGW-w64, its test suite run under Wine.
#   make win32       everything into build/win32, and build/win32/wisefft-<version>-win32.zip
#   make test-win32  the Windows suite under Wine (part of make test)
WIN32_BUILD := $(BUILD)/win32

.PHONY: deps-win32 win32 test-win32
deps-win32:
	@scripts/install-deps native win32

win32: deps-win32
	@cmake -S . -B $(WIN32_BUILD) $(CMAKE_FLAGS) \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake >/dev/null
	@cmake --build $(WIN32_BUILD) -j$(JOBS)

test-win32: win32
	cd $(WIN32_BUILD) && $(CTEST) -j$(JOBS)

EXTRA_TESTS += test-win32
