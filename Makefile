# A thin layer over CMake. `make run` builds the suite and opens the sample;
# `make test` builds everything with g++ and with clang++, with the
# sanitizers, and runs every test of both builds and the web page's; `make
# web` builds the editor as a web page (build-web/hzedit.html); `make fuzz` runs the
# fuzzers; `make package` builds the Debian package. None of them installs
# anything: each checks that the Debian packages it needs are there and, when
# some are not, names them and the command that installs them
# (sh tools/install-deps, which the README's commands run first).
BUILD         ?= build
TEST_BUILD    ?= build-test
CLANG_BUILD   ?= build-test-clang
PACKAGE_BUILD ?= build-package
BENCH_BUILD   ?= build-bench
FUZZ_BUILD    ?= build-fuzz
WEB_BUILD     ?= build-web
WEB_TEST_BUILD ?= build-test-web
FUZZ_SECONDS  ?= 60
JOBS          ?= $(shell nproc)

.PHONY: all setup build run web test check test-gcc test-clang test-web fuzz bench package install clean

all: build

# Everything: what the tests and benchmarks use, too.
setup:
	sh tools/install-deps --check test

build:
	sh tools/install-deps --check build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	sh tools/run-sample $(BUILD)

# The editor as a web page, build-web/hzedit.html, with the fonts of the
# native build (tools/build-web).
web: build
	sh tools/install-deps --check web
	sh tools/build-web $(WEB_BUILD) $(BUILD)/bin $(JOBS)

# The tests build and run twice, with g++ and with clang++, each with the
# sanitizers and every warning of the programs' own code an error. A test
# build installs nowhere that a user's installed font could be found from, so
# the tests see only the fonts they make.
test: test-gcc test-clang test-web

# What CI runs: every test, then 20 seconds of fuzzing for each target.
check: test
	$(MAKE) fuzz FUZZ_SECONDS=20

test-gcc: setup
	$(call test-with,g++,$(TEST_BUILD))

test-clang: setup
	$(call test-with,clang++,$(CLANG_BUILD))

# The web page's test: the page built with the fonts of the g++ test build,
# driven in chromium-headless-shell (puppeteer-core from npm, installed into
# web/node_modules) against that build's hzedit on the same input.
test-web: test-gcc
	sh tools/build-web $(WEB_TEST_BUILD) $(TEST_BUILD)/bin $(JOBS)
	cd web && npm ci --no-audit --no-fund --loglevel=error
	HZ_WEB_PAGE=$(abspath $(WEB_TEST_BUILD))/hzedit.html HZ_BIN_DIR=$(abspath $(TEST_BUILD))/bin \
	      node --test web/web_test.mjs

# The compiler is chosen (CXX) when a build folder is first configured:
# naming another one for a folder configured before makes CMake throw away
# its cache, and the test lists discovered in it no longer load.
define test-with
	CXX=$(1) cmake -S . -B $(2) -DCMAKE_BUILD_TYPE=Debug -DHZ_SANITIZE=ON -DHZ_WERROR=ON \
	      -DHZ_BUILD_TESTS=ON -DCMAKE_INSTALL_PREFIX=$(abspath $(2))/no-install
	cmake --build $(2) -j $(JOBS)
	cd $(2) && ctest --output-on-failure -j $(JOBS)
endef

# The fuzz targets (fuzz/), built with clang++ and libFuzzer, the
# sanitizers and every library instrumented: each replays its corpus, then
# all are fuzzed side by side for FUZZ_SECONDS seconds each (tools/fuzz).
# Optimized a little, asserts kept.
fuzz: setup
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	      -DHZ_SANITIZE=ON -DHZ_FUZZ=ON -DCMAKE_INSTALL_PREFIX=$(abspath $(FUZZ_BUILD))/no-install
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	sh tools/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: setup build web
	sh bench/bench $(BUILD)
	sh bench/bench-utf8 $(BUILD)
	$(BUILD)/bin/hzedit_bench
	$(BUILD)/tools/encoding_bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DHZ_BUILD_TESTS=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target platform_bench_window
	$(BENCH_BUILD)/tests/platform_bench_window
	cd web && npm ci --no-audit --no-fund --loglevel=error
	node bench/web_bench.mjs $(WEB_BUILD)/hzedit.html

# The .deb lands in $(PACKAGE_BUILD)/.
package:
	sh tools/install-deps --check package
	sh tools/make-package $(PACKAGE_BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(CLANG_BUILD) $(PACKAGE_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) \
	      $(WEB_TEST_BUILD)
