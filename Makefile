# The two commands a new user needs: `make run` and `make test`. Each target first installs the
# Debian packages its own layer needs, when any is missing (scripts/setup). Builds print nothing
# unless a step fails; V=1 shows every command and all output.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
# The folder make was called from. With `make -C CLONE`, CURDIR is the clone, while PWD, as the
# shell handed it on, still names the caller's folder.
DIR ?= $(or $(PWD),$(CURDIR))
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

export V
ifneq ($(V),1)
.SILENT:
MAKEFLAGS += --no-print-directory
endif
QUIETLY = bash "$(CURDIR)/scripts/quietly"

.PHONY: all setup setup-build setup-package setup-test setup-bench setup-fuzz configure \
	configure-tests build run test test-sanitize fuzz-build fuzz fuzz-regressions demo install \
	package bench clean

all: build

# Every layer at once.
setup:
	bash scripts/setup

setup-build setup-package setup-test setup-bench setup-fuzz:
	bash scripts/setup $(@:setup-%=%)

# The program alone: the tests are configured only by the targets that run them, so that building
# the program needs none of their packages.
configure: setup-build
	test -f $(BUILD_DIR)/CMakeCache.txt || $(QUIETLY) $(BUILD_DIR)/configure.log \
		cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=OFF

configure-tests: setup-test
	grep -qx 'BUILD_TESTING:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null || \
		$(QUIETLY) $(BUILD_DIR)/configure.log \
		cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=ON

build: configure
	$(QUIETLY) $(BUILD_DIR)/build.log \
		cmake --build $(BUILD_DIR) -j $(JOBS) --target coursesubs coursesubs_manpage

# Runs the program in DIR (default: the folder make was called from, also with `make -C`), with
# the options in ARGS (e.g. ARGS=--skip-existing).
run: build
	[ -d "$(DIR)" ] || { echo "make run: there is no folder $(DIR)" >&2; exit 2; }
	cd "$(DIR)" && "$(abspath $(BUILD_DIR))/coursesubs" $(ARGS)

test: configure-tests
	$(QUIETLY) $(BUILD_DIR)/build.log cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite, end-to-end tests included, under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, built with g++, whose sanitizer runtime comes with it.
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: setup-test
	$(QUIETLY) build-sanitize/configure.log \
		cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCOURSESUBS_SANITIZE=ON
	$(QUIETLY) build-sanitize/build.log cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && $(SANITIZER_OPTIONS) ctest --output-on-failure -j $(JOBS)

# libFuzzer targets under ASan and UBSan, built with clang.
FUZZ_SECONDS ?= 60
fuzz-build: setup-fuzz
	$(QUIETLY) build-fuzz/configure.log \
		cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DCOURSESUBS_FUZZ=ON -DBUILD_TESTING=OFF
	$(QUIETLY) build-fuzz/build.log cmake --build build-fuzz -j $(JOBS)

# Each target for FUZZ_SECONDS from the seeds in fuzz/seeds.
fuzz: fuzz-build
	bash scripts/fuzz run $(FUZZ_SECONDS)

# Each target once over its seeds and kept regression inputs.
fuzz-regressions: fuzz-build
	bash scripts/fuzz replay

# A whole run against a fake platform on 127.0.0.1, no account needed.
demo: configure-tests
	$(QUIETLY) $(BUILD_DIR)/build.log \
		cmake --build $(BUILD_DIR) -j $(JOBS) --target coursesubs demo_platform
	bash scripts/demo $(BUILD_DIR)

# Micro-benchmarks and whole-run workloads, in a Release build of their own.
bench: setup-bench
	$(QUIETLY) build-bench/configure.log \
		cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCOURSESUBS_BENCH=ON
	$(QUIETLY) build-bench/build.log \
		cmake --build build-bench -j $(JOBS) --target micro_bench workload_bench
	build-bench/bench/micro_bench
	build-bench/bench/workload_bench

install: build
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The Debian package, made by CPack in BUILD_DIR; prints its path.
package: setup-package build
	cd $(BUILD_DIR) && $(QUIETLY) package.log cpack -G DEB
	sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' $(BUILD_DIR)/package.log

clean:
	rm -rf $(BUILD_DIR)

# Windows 10 and 11 (x64): cross-built with MinGW-w64 in build-windows, tested under Wine.
WINDOWS_BUILD_DIR ?= build-windows
.PHONY: setup-windows configure-windows windows test-windows package-windows

setup-windows:
	bash scripts/setup windows

configure-windows: setup-windows
	test -f $(WINDOWS_BUILD_DIR)/CMakeCache.txt || $(QUIETLY) $(WINDOWS_BUILD_DIR)/configure.log \
		cmake -S . -B $(WINDOWS_BUILD_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=ON

# coursesubs.exe, with no DLL but Windows' own; prints its path.
windows: configure-windows
	$(QUIETLY) $(WINDOWS_BUILD_DIR)/build.log \
		cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target coursesubs
	echo $(WINDOWS_BUILD_DIR)/coursesubs.exe

test-windows: configure-windows
	$(QUIETLY) $(WINDOWS_BUILD_DIR)/build.log \
		cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target unit_tests
	cd $(WINDOWS_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# A zip of coursesubs.exe, made by CPack in WINDOWS_BUILD_DIR; prints its path.
package-windows: windows
	cd $(WINDOWS_BUILD_DIR) && $(QUIETLY) package.log cpack -G ZIP
	sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' $(WINDOWS_BUILD_DIR)/package.log
