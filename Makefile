# The two commands of the README:
#   make run   installs what is missing, builds, and opens the sample log
#   make test  installs what is missing, builds, and runs every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SAMPLE := examples/sample.kss
# The sanitizer and fuzzing builds (clang): see `test`, `sanitize-test`, `fuzz`.
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
SANITIZER_CXX ?= clang++
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 20

.PHONY: all deps configure build test sanitize-test fuzz-build fuzz run bench clean format tidy

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVORNEL_WERROR=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests of the normal build, then all of them again under AddressSanitizer
# and UndefinedBehaviorSanitizer, then a short run of every fuzz target.
test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory sanitize-test
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

sanitize-test: deps
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVORNEL_WERROR=ON -DVORNEL_SANITIZE=ON -DVORNEL_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=$(SANITIZER_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVORNEL_WERROR=ON -DVORNEL_FUZZ=ON -DVORNEL_BUILD_UI=OFF -DVORNEL_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_kiss fuzz_settings fuzz_limits fuzz_export

# Runs each fuzz target for FUZZ_SECONDS: make fuzz FUZZ_SECONDS=1800
fuzz: fuzz-build
	@fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

run: build
	@scripts/run-sample.sh $(BUILD_DIR) $(SAMPLE)

bench: build
	@$(BUILD_DIR)/bench/vornel_bench
	@QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/bench/vornel_window_bench

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

tidy: configure
	@git ls-files 'src/*.cpp' | xargs clang-tidy -p $(BUILD_DIR) --quiet

clean:
	@rm -rf $(BUILD_DIR)
