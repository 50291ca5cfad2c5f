# Memcheck over the development build's whole suite but the build tools' own tests (label
# build_tools), each test once under valgrind with every process it starts (minihost, the
# test program's own children, forked copies): no
# memory error, nothing definitely or indirectly lost, and what the module still holds at
# exit only the library's own objects (tests/memcheck/check-reachable, over every log).
# The shells that start children are followed too, for their children; the system's
# tools they run are not, nor setpriv's program (setpriv runs it as another user in its own
# process, whose log, begun as root, valgrind then cannot write).
#   make test-valgrind
MEMCHECK_SKIPPED_TOOLS := awk basename cat chgrp chmod chown cmake cmp cp diff dirname find gawk \
  getent git grep head id install ldd ln ls mawk mkdir mke2fs mkfs* mktemp mount mv nm objdump \
  readelf rm sed setpriv sort stat tail touch tr umount uname wc wine*
comma := ,
space := $(subst ,, )
MEMCHECK_CHILDREN := --trace-children=yes \
  --trace-children-skip=$(subst $(space),$(comma),$(patsubst %,*/%,$(MEMCHECK_SKIPPED_TOOLS)))
MEMCHECK_COMMON := $(MEMCHECK_CHILDREN) --vgdb=no --error-exitcode=99 --num-callers=40 \
  --suppressions=$(CURDIR)/tests/memcheck/valgrind.supp
MEMCHECK_OPTIONS := --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect \
  $(MEMCHECK_COMMON)
MEMCHECK_FAILED_PLAN_OPTIONS := $(MEMCHECK_COMMON)
MEMCHECK_COMMAND := --overwrite MemoryCheckType=Valgrind \
  --overwrite MemoryCheckCommand=$(CURDIR)/tests/memcheck/valgrind-with-children
# valgrind's processor has no AVX-512: there the v4 build cannot run, whatever the machine has.
MEMCHECK_REQUIRE := WISEFFT_REQUIRE="$(filter-out v4,$(WISEFFT_REQUIRE))"

EXTRA_TESTS += test-valgrind

.PHONY: test-valgrind
test-valgrind: build
	@scripts/install-deps fuzz
	@rm -f $(BUILD)/Testing/Temporary/MemoryChecker.*.log
	@echo "(the tests that fail plans on purpose leave the library's part-built plans: memory errors only)"
	cd $(BUILD) && $(MEMCHECK_REQUIRE) $(CTEST) -j$(JOBS) -T memcheck -L failed_plans \
	  $(MEMCHECK_COMMAND) --overwrite "MemoryCheckCommandOptions=$(MEMCHECK_FAILED_PLAN_OPTIONS)"
	@rm -f $(BUILD)/Testing/Temporary/MemoryChecker.*.log
	cd $(BUILD) && $(MEMCHECK_REQUIRE) $(CTEST) -j$(JOBS) -T memcheck -LE 'failed_plans|build_tools' \
	  $(MEMCHECK_COMMAND) --overwrite "MemoryCheckCommandOptions=$(MEMCHECK_OPTIONS)"
	@echo "(ctest counts the blocks still reachable at exit as potential leaks; they are judged here:)"
	@tests/memcheck/check-reachable $(BUILD)/Testing/Temporary/MemoryChecker.*.log
