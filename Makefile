# A thin layer over CMake. `make run` builds the suite and opens the sample;
# `make test` builds everything with the sanitizers and runs every test;
# `make package` builds the Debian package. Each installs only the Debian
# packages it needs (tools/install-deps).
BUILD         ?= build
TEST_BUILD    ?= build-test
PACKAGE_BUILD ?= build-package
JOBS          ?= $(shell nproc)

.PHONY: all setup build run test bench package install clean

all: build

# Everything: what the tests and benchmarks use, too.
setup:
	sh tools/install-deps test

build:
	sh tools/install-deps build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	sh tools/run-sample $(BUILD)

# The test build installs nowhere that a user's installed font could be found
# from, so the tests see only the fonts they make.
test: setup
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DHZ_SANITIZE=ON -DHZ_BUILD_TESTS=ON \
	      -DCMAKE_INSTALL_PREFIX=$(abspath $(TEST_BUILD))/no-install
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

bench: setup build
	sh tools/bench $(BUILD)
	$(BUILD)/bin/hzedit_bench

# The .deb lands in $(PACKAGE_BUILD)/.
package:
	sh tools/install-deps package
	sh tools/make-package $(PACKAGE_BUILD)

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(PACKAGE_BUILD)
