# Entry points for people and CI. The build itself is CMake + Ninja (see CMakePresets.json).
JOBS ?= $(shell nproc)
BENCH ?=
FUZZ_SECONDS ?= 30
SUITE ?=

.PHONY: all run test tsan bench fuzz deps clean

# all and run, like test, bench and fuzz, install the missing packages first
# (scripts/install-deps does nothing when all are there): `make run` is the
# first command on a fresh machine.
all: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

deps:
	bash scripts/install-deps

# Without ARGS: the program against the loopback servers and a demo content
# folder (scripts/run-loopback). With ARGS: the program alone, for a real server.
# Builds only what it runs (not the benchmarks, which `make bench` builds).
RUN_TARGETS = Xq $(if $(strip $(ARGS)),,XqLoopbackServer XqContentTool)
run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target $(RUN_TARGETS)
ifeq ($(strip $(ARGS)),)
	bash scripts/run-loopback build/release
else
	./build/release/Xq $(ARGS)
endif

# Tests under AddressSanitizer and UBSan, then the *ConcurrencyTest.cpp files
# again under ThreadSanitizer. Each suite binary runs whole and shuffled (see
# xq_add_suite_tests). SUITE=Base (a label: a top-level folder of tests/) runs
# one suite.
test: deps
	python3 scripts/check-layers
	python3 scripts/check-links
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	bash scripts/home-check ctest --preset asan -j $(JOBS) $(if $(SUITE),-L '^$(SUITE)$$')
	$(MAKE) --no-print-directory tsan

tsan:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	bash scripts/home-check ctest --preset tsan -j $(JOBS)

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target XqBench
	./build/release/bench/XqBench --summary=build/bench-summary.tsv $(if $(BENCH),--benchmark_filter='^$(BENCH)')

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	bash scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
