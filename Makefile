# A thin layer over CMake. `make run` builds the suite and opens the sample;
# `make test` builds everything with the sanitizers and runs every test.
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)

.PHONY: all setup build run test bench install clean

all: build

setup:
	sh tools/install-deps

build: setup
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

bench: build
	sh tools/bench $(BUILD)
	$(BUILD)/bin/hzedit_bench
	$(BUILD)/tools/encoding_bench

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
