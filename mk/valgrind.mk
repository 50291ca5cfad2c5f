# Memcheck over the development build's whole suite, each test once under valgrind: no
# memory error, nothing definitely or indirectly lost, and what the module still holds at
# exit only the library's own objects (tests/memcheck/check-reachable).
#   make test-valgrind
MEMCHECK_OPTIONS := --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect \
  --error-exitcode=99 --num-callers=40 --suppressions=$(CURDIR)/tests/memcheck/valgrind.supp

EXTRA_TESTS += test-valgrind

.PHONY: test-valgrind
test-valgrind: build
	@scripts/install-deps fuzz
	@rm -f $(BUILD)/Testing/Temporary/MemoryChecker.*.log
	cd $(BUILD) && ctest -j$(JOBS) -T memcheck --output-on-failure \
	  --overwrite MemoryCheckCommand=$$(command -v valgrind) \
	  --overwrite "MemoryCheckCommandOptions=$(MEMCHECK_OPTIONS)"
	@echo "(ctest counts the blocks still reachable at exit as potential leaks; they are judged here:)"
	@tests/memcheck/check-reachable $(BUILD)/Testing/Temporary/MemoryChecker.*.log
