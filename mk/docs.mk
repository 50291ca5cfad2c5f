# make docs-check: the figures the pages repeat from docs/performance.md against its tables
# (each marked <!--perf HEADING|ROW|COLUMN--> after the figure; tests/docs). make test runs
# the same tests in test-native.
.PHONY: docs-check
docs-check: build
	cd $(BUILD) && ctest --output-on-failure -R '^DocsFigures\.'
