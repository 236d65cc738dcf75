# The two commands a new user needs: `make run` and `make test`. Each target first installs the
# Debian packages its own layer needs, when any is missing (scripts/setup), then configures and
# builds through a CMake preset (CMakePresets.json), which keeps each build folder's settings:
# `program` and `tests` in build/ (one folder, so the program's sources compile once for both: the
# two presets differ only in BUILD_TESTING), `sanitize`, `fuzz` and `bench` in build-NAME/.
# Builds print nothing unless a step fails; V=1 shows every command and all output.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# The folder `make run` runs the program in. A relative one is taken from the folder make was
# called from: with `make -C CLONE`, CURDIR is the clone, while PWD, as the shell handed it on,
# still names the caller's folder.
DIR ?= .
CALLER_DIR := $(or $(PWD),$(CURDIR))
FUZZ_SECONDS ?= 60

export V
ifneq ($(V),1)
.SILENT:
MAKEFLAGS += --no-print-directory
endif
QUIETLY = bash "$(CURDIR)/scripts/quietly"

# The first build of the program takes minutes on a small machine; say so before anything starts.
ifeq ($(wildcard build/coursesubs),)
ifneq ($(filter all build run install,$(or $(MAKECMDGOALS),all)),)
$(shell echo '正在编译 coursesubs，首次约需 2–3 分钟…' >&2)
endif
endif

.PHONY: all setup setup-build setup-package setup-test setup-bench setup-fuzz build run install \
	package test-build test test-quick sanitize-build test-sanitize fuzz-regressions fuzz-build \
	fuzz demo bench clean

all: build

# Every layer at once.
setup:
	bash scripts/setup

setup-build setup-package setup-test setup-bench setup-fuzz:
	bash scripts/setup $(@:setup-%=%)

# The program and its manual page alone, in build/, whose preset leaves the tests out, so that
# building the program needs none of their packages.
build: setup-build
	$(QUIETLY) build/configure.log cmake --preset program
	$(QUIETLY) build/build.log cmake --build --preset program -j $(JOBS)

# Runs the program in DIR with the options in ARGS (e.g. ARGS=--skip-existing). When the program
# ends with a status other than 0, make says so in a line of its own below the program's last one
# (`make: *** [Makefile:NN: run] Error N`) and ends with status 2: GNU make cannot fail a target
# without that line, and ignoring the failure would make `make run` succeed after a failed run.
run: export COURSESUBS_RUN_FROM := $(CALLER_DIR)
run: export COURSESUBS_RUN_DIR := $(DIR)
run: build
	bash scripts/run $(ARGS)

install: build
	cmake --install build --prefix "$(PREFIX)"

# The Debian package, made by CPack in build/, where everything built is the program and its
# manual page; prints its path.
package: setup-package build
	cd build && $(QUIETLY) package.log cpack -G DEB
	sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' build/package.log

# The test suite, with the program it runs, in build/.
test-build: setup-test
	$(QUIETLY) build/configure.log cmake --preset tests
	$(QUIETLY) build/build.log cmake --build --preset tests -j $(JOBS)

# Every test (what CI runs).
test: test-build
	ctest --preset tests -j $(JOBS)

# The tests without the label `slow`: a few seconds.
test-quick: test-build
	ctest --preset tests-quick -j $(JOBS)

# The whole suite, end-to-end tests included, and each fuzz target over its seeds and kept
# regression inputs, under AddressSanitizer (with LeakSanitizer) and UndefinedBehaviorSanitizer,
# built with g++, whose sanitizer runtime comes with it, in build-sanitize/.
sanitize-build: setup-test
	$(QUIETLY) build-sanitize/configure.log cmake --preset sanitize
	$(QUIETLY) build-sanitize/build.log cmake --build --preset sanitize -j $(JOBS)

test-sanitize: sanitize-build
	ctest --preset sanitize -j $(JOBS)

# Each fuzz target once over its seeds (fuzz/seeds/TARGET) and kept regression inputs
# (fuzz/regressions/TARGET), through a plain main under the sanitizers: no clang needed. Builds
# only the fuzz targets in build-sanitize/.
fuzz-regressions: setup-test
	$(QUIETLY) build-sanitize/configure.log cmake --preset sanitize
	$(QUIETLY) build-sanitize/build.log cmake --build --preset fuzz-regressions -j $(JOBS)
	ctest --preset fuzz-regressions -j $(JOBS)

# libFuzzer targets under ASan and UBSan, built with clang, in build-fuzz/.
fuzz-build: setup-fuzz
	$(QUIETLY) build-fuzz/configure.log cmake --preset fuzz
	$(QUIETLY) build-fuzz/build.log cmake --build --preset fuzz -j $(JOBS)

# Each target for FUZZ_SECONDS from the seeds in fuzz/seeds.
fuzz: fuzz-build
	bash scripts/fuzz $(FUZZ_SECONDS)

# A whole run against a fake platform on 127.0.0.1, no account needed.
demo: setup-test
	$(QUIETLY) build/configure.log cmake --preset tests
	$(QUIETLY) build/build.log cmake --build --preset demo -j $(JOBS)
	bash scripts/demo build

# Micro-benchmarks and whole-run workloads, in a Release build of their own.
bench: setup-bench
	$(QUIETLY) build-bench/configure.log cmake --preset bench
	$(QUIETLY) build-bench/build.log cmake --build --preset bench -j $(JOBS)
	build-bench/bench/micro_bench
	build-bench/bench/workload_bench

# The program's and the tests' folders; the sanitizer, fuzz (with the corpus a fuzz run grows)
# and benchmark folders stay.
clean:
	rm -rf build

# Windows 10 and 11 (x64): cross-built with MinGW-w64 in build-windows, tested under Wine.
.PHONY: setup-windows windows test-windows package-windows

setup-windows:
	bash scripts/setup windows

# coursesubs.exe, with no DLL but Windows' own; prints its path.
windows: setup-windows
	$(QUIETLY) build-windows/configure.log cmake --preset windows
	$(QUIETLY) build-windows/build.log cmake --build --preset windows -j $(JOBS)
	echo build-windows/coursesubs.exe

# The unit tests built for Windows and run under Wine, then the end-to-end tests of the Linux
# build (in build/) with coursesubs.exe under Wine as the program under test; the tests that
# cannot run under Wine are listed, with their reasons, in scripts/test-e2e-wine.
test-windows: setup-windows setup-test
	$(QUIETLY) build-windows/configure.log cmake --preset windows
	$(QUIETLY) build-windows/build.log cmake --build --preset windows-tests -j $(JOBS)
	cd build-windows && ctest --output-on-failure -j $(JOBS)
	$(QUIETLY) build/configure.log cmake --preset tests
	$(QUIETLY) build/build.log cmake --build --preset e2e -j $(JOBS)
	bash scripts/test-e2e-wine $(JOBS)

# A zip of coursesubs.exe with the guides and an example .env, made by CPack in build-windows;
# prints its path.
package-windows: windows
	cd build-windows && $(QUIETLY) package.log cpack -G ZIP
	sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' build-windows/package.log
