# Memcheck over the development build's whole suite, each test once under valgrind: no
# memory error, nothing definitely or indirectly lost, and what the module still holds at
# exit only the library's own objects (tests/memcheck/check-reachable).
#   make test-valgrind
MEMCHECK_OPTIONS := --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect \
  --error-exitcode=99 --num-callers=40 --suppressions=$(CURDIR)/tests/memcheck/valgrind.supp
MEMCHECK_FAILED_PLAN_OPTIONS := --error-exitcode=99 --num-callers=40 \
  --suppressions=$(CURDIR)/tests/memcheck/valgrind.supp

EXTRA_TESTS += test-valgrind

.PHONY: test-valgrind
test-valgrind: build
	@scripts/install-deps fuzz
	@rm -f $(BUILD)/Testing/Temporary/MemoryChecker.*.log
	@echo "(the tests that fail plans on purpose leave the library's part-built plans: memory errors only)"
	cd $(BUILD) && $(CTEST) -j$(JOBS) -T memcheck -L failed_plans \
	  --overwrite MemoryCheckCommand=$$(command -v valgrind) \
	  --overwrite "MemoryCheckCommandOptions=$(MEMCHECK_FAILED_PLAN_OPTIONS)"
	@rm -f $(BUILD)/Testing/Temporary/MemoryChecker.*.log
	cd $(BUILD) && $(CTEST) -j$(JOBS) -T memcheck -LE failed_plans \
	  --overwrite MemoryCheckCommand=$$(command -v valgrind) \
	  --overwrite "MemoryCheckCommandOptions=$(MEMCHECK_OPTIONS)"
	@echo "(ctest counts the blocks still reachable at exit as potential leaks; they are judged here:)"
	@tests/memcheck/check-reachable $(BUILD)/Testing/Temporary/MemoryChecker.*.log
