# The two commands of the README:
#   make run   installs what is missing, builds, and opens the sample log
#   make test  installs what is missing, builds, and runs every test
# and the quick loop beside them:
#   make check builds as the tests do and runs the normal tests only
BUILD_DIR ?= build
# `release` for a user's build; `ci` (warnings are errors, clang-tidy as the
# sources compile) for the tests. A build folder keeps the choices it was
# made with until another preset names them.
PRESET ?= release
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SAMPLE := examples/sample.kss
# The sanitizer and fuzzing builds (clang): see `test`, `sanitize-test`, `fuzz`.
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
SANITIZER_CXX ?= clang++
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 20
# The Windows command-line tools, cross-built with mingw-w64, tested under wine.
WINDOWS_DIR ?= build-mingw
# Everything for arm64 Linux (a Raspberry Pi), cross-built, tested under qemu-user.
ARM64_DIR ?= build-arm64
ARM64_TEST_TARGETS := vornel vornel-export vornel-genlog vornel-merge vornel-live live_session_tests ui_export_check
# The cross builds and their emulators are set up on amd64 machines only.
NATIVE_ARCH := $(shell dpkg --print-architecture 2>/dev/null || uname -m)
# Each build is configured from its preset in CMakePresets.json.

.PHONY: all deps configure build check test sanitize-test fuzz-build fuzz run bench clean format tidy \
        windows-build windows-test package package-test arm64-build arm64-test package-arm64 \
        screenshots

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) -B $(BUILD_DIR) --log-level=WARNING $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The normal build as the tests build it, and its tests.
check:
	@$(MAKE) --no-print-directory build PRESET=ci
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The tests of the normal build, the command-line tests against the Windows
# build under wine, the arm64 build under qemu-user (both on amd64 machines),
# the Debian package installed into a throw-away root, then
# all the tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short run of every fuzz target.
test: check
ifeq ($(NATIVE_ARCH),amd64)
	@$(MAKE) --no-print-directory windows-test
	@$(MAKE) --no-print-directory arm64-test
endif
	@$(MAKE) --no-print-directory package-test
	@$(MAKE) --no-print-directory sanitize-test
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

sanitize-test: deps
	@cmake --preset sanitize -B $(ASAN_DIR) -DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) $(CMAKE_FLAGS) --log-level=WARNING
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

fuzz-build: deps
	@cmake --preset fuzz -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) --log-level=WARNING
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_kiss fuzz_settings fuzz_limits fuzz_export fuzz_servercsv fuzz_serverjson

# Runs each fuzz target for FUZZ_SECONDS: make fuzz FUZZ_SECONDS=1800
fuzz: fuzz-build
	@fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# vornel-export, vornel-genlog and vornel-merge as Windows .exe files.
windows-build: deps
	@cmake --preset mingw -B $(WINDOWS_DIR) --log-level=WARNING
	@cmake --build $(WINDOWS_DIR) -j $(JOBS) --target vornel-export vornel-genlog vornel-merge

# The command-line tests of the normal build run against the .exe files under wine.
windows-test: windows-build build
	@scripts/windows-cli-test.sh $(WINDOWS_DIR) $(BUILD_DIR)

# The programs and the test programs the arm64 test runs, cross-built.
arm64-build: deps
	@cmake --preset arm64 -B $(ARM64_DIR) --log-level=WARNING
	@cmake --build $(ARM64_DIR) -j $(JOBS) --target $(ARM64_TEST_TARGETS)

# The arm64 programs under qemu-user: the command-line tests, the live link's
# core, vornel-live against a test server and the window's CSV export of the
# sample, each giving the same bytes as this machine's build.
arm64-test: arm64-build build
	@scripts/arm64-test.sh $(ARM64_DIR) $(BUILD_DIR)

# The arm64 Debian package, $(ARM64_DIR)/vornel_*_arm64.deb, checked as
# package-test checks the amd64 one (its tools run under qemu-user).
package-arm64: deps build
	@cmake --preset arm64 -B $(ARM64_DIR) --log-level=WARNING
	@cmake --build $(ARM64_DIR) -j $(JOBS)
	@cd $(ARM64_DIR) && cpack -G DEB >/dev/null && ls vornel_*_arm64.deb
	@scripts/package-test.sh $(ARM64_DIR) $(BUILD_DIR)

# The Debian package of the normal build: $(BUILD_DIR)/vornel_*.deb
package: build
	@cd $(BUILD_DIR) && cpack -G DEB >/dev/null && ls vornel_*.deb

# The package unpacked into a throw-away root, its tools run from there.
package-test: package
	@scripts/package-test.sh $(BUILD_DIR)

run: build
	@scripts/run-sample.sh $(BUILD_DIR) $(SAMPLE)

bench: build
	@$(BUILD_DIR)/bench/vornel_bench
	@$(BUILD_DIR)/bench/vornel_alarms_bench
	@QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/bench/vornel_window_bench
	@$(BUILD_DIR)/bench/vornel_forward_bench

# The user guide's pictures (docs/images/), made by the real windows offscreen,
# and vornel-live's status page by a headless Chromium.
screenshots: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target vornel_screenshots vornel-live vornel-genlog
	@$(BUILD_DIR)/bench/vornel_screenshots docs/images
	@scripts/station-page-screenshot.sh $(BUILD_DIR) docs/images/station-page.png

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

# clang-tidy over every file the `ci` build checks as it compiles, from scratch.
tidy: configure
	@tests/style/check-tidy.sh . $(BUILD_DIR)

# Every build folder the targets above make.
clean:
	@rm -rf $(BUILD_DIR) build-user $(ASAN_DIR) $(FUZZ_DIR) $(WINDOWS_DIR) $(ARM64_DIR)
