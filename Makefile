# Front door: `make run` builds and starts the program in a lab network,
# `make test` builds and runs every test. Both set the machine up first.
PRESET ?= dev
CMAKE_ARGS ?=
# At most 8 parallel jobs: the machine is shared with other builds.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: setup build build-web run test test-cpp test-preset test-web test-asan fuzz bench-parsers format lint tidy clean

setup:
	@scripts/setup.sh

build-web: setup
	@npm run --silent build

build: setup build-web
	@cmake --preset $(PRESET) $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run.sh build/$(PRESET)

# Presets without tests (release) have no test preset: say so before building.
test-preset:
	@ctest --list-presets 2>/dev/null | grep -q '^ *"$(PRESET)"' || { \
	  echo "make test: the preset $(PRESET) builds no tests. Presets with tests: $$(ctest --list-presets \
	    | sed -n 's/^ *"\([^"]*\)".*/\1/p' | tr '\n' ' ')(PRESET=dev is the default)." >&2; exit 2; }

test-cpp: test-preset build
	@ctest --preset $(PRESET) -j $(JOBS)

test-web: build-web
	@npm test --silent

test: test-cpp test-web

test-asan: setup build-web
	@cmake --preset asan $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

# Every fuzz target (fuzz/) for FUZZ_SECONDS each, seeded from fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz: setup build-web
	@cmake --preset fuzz $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Growth of each input reader's time per 4x of input (bench/parsers).
bench-parsers: setup build-web
	@cmake --preset release $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset release -j $(JOBS) --target parsers_bench
	@build/release/bench/parsers/parsers_bench

# C++ sources kept in the house format (.clang-format).
CXX_SOURCES = git ls-files '*.cc' '*.h'

format: setup
	@$(CXX_SOURCES) | xargs clang-format-14 -i

lint: setup
	@$(CXX_SOURCES) | xargs clang-format-14 --dry-run -Werror

# The checks of .clang-tidy over the dev build's compile commands.
tidy: build
	@$(CXX_SOURCES) | grep '\.cc$$' | xargs -P $(JOBS) -n 8 clang-tidy-14 -p build/$(PRESET) --quiet

clean:
	rm -rf build
