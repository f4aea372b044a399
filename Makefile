# Front door of the project. `make demo` and `make test` do all the set-up
# (missing Debian packages, configure, build) on a fresh Debian 12 machine.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup setup-test configure build demo test test-asan test-tsan fuzz bench deb install clean

all: build

setup:
	@scripts/setup.sh

setup-test:
	@scripts/setup.sh --test

# Configuring again is cheap and recovers a build directory whose last
# configure failed, and finds tools installed since.
configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: setup configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo shows the demo: the configure and build output is kept in
# $(BUILD)/demo-build.log and shown only when they fail.
demo: setup
	@mkdir -p $(BUILD); log=$(BUILD)/demo-build.log; echo "Building tessark in $(BUILD)/ (log: $$log) ..."; \
	if ! { cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) && \
	       cmake --build $(BUILD) -j $(JOBS); } > $$log 2>&1; then cat $$log; exit 1; fi
	@scripts/demo.sh $(BUILD)

test: setup-test configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan: setup-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSARK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The suite under ThreadSanitizer, in a tree of its own: the many-threads
# test and every other test of the library (what runs programs outside the
# library, like the install test and the exiv2 comparison, is left out).
test-tsan: setup-test
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARK_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --output-on-failure -j $(JOBS) -E '^(install_and_build_example|exiv2_compare_.*)$$'

# Benchmarks, in a tree of their own: the side-by-side table of the cost per
# file (tessark beside the I/O floor, libexif and exiv2), the counts per file
# and the hot paths. See bench/README.md.
bench:
	@scripts/setup.sh --bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARK_BENCH=ON -DTESSARK_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

# The fuzz targets under ASan+UBSan (clang), each for FUZZ_SECONDS (default
# 30, about three minutes in all); fails on any finding.
fuzz: setup-test
	JOBS=$(JOBS) fuzz/run.sh

# The Debian packages of the tree (libtessark1, libtessark-dev, tessark, and
# python3-tessark when the module is built) into build-deb/, linted; see
# debian/ and the README's packaging section.
deb:
	@scripts/setup.sh --deb
	JOBS=$(JOBS) scripts/deb.sh build-deb

# Installs the build (libraries, headers, the host, the camera table and, when
# built, the Python module) into PREFIX: `make install PREFIX=$HOME/.local`.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz build-bench build-deb
