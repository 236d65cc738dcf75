# The two commands a new user needs: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
DIR ?= $(CURDIR)
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test test-sanitize fuzz-build fuzz fuzz-regressions demo install bench clean

all: build

setup:
	@bash scripts/setup

$(BUILD_DIR)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: setup $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Runs the program in DIR (default: the folder make was started from).
run: build
	cd "$(DIR)" && "$(abspath $(BUILD_DIR))/coursesubs"

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite, end-to-end tests included, under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer.
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: setup
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCOURSESUBS_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && $(SANITIZER_OPTIONS) ctest --output-on-failure -j $(JOBS)

# libFuzzer targets under ASan and UBSan, built with clang.
FUZZ_SECONDS ?= 60
fuzz-build: setup
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DCOURSESUBS_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j $(JOBS)

# Each target for FUZZ_SECONDS from the seeds in fuzz/seeds.
fuzz: fuzz-build
	bash scripts/fuzz run $(FUZZ_SECONDS)

# Each target once over its seeds and kept regression inputs.
fuzz-regressions: fuzz-build
	bash scripts/fuzz replay

# A whole run against a fake platform on 127.0.0.1, no account needed.
demo: build
	bash scripts/demo $(BUILD_DIR)

# Micro-benchmarks and whole-run workloads, in a Release build of their own.
bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCOURSESUBS_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target micro_bench workload_bench
	build-bench/bench/micro_bench
	build-bench/bench/workload_bench

PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR)
