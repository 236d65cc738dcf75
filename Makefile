# The two commands a new user needs: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
DIR ?= $(CURDIR)
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run test demo install bench clean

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
