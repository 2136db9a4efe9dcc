# Front door: `make run` builds and starts the program in a lab network,
# `make test` builds and runs every test. Both set the machine up first.
PRESET ?= dev
CMAKE_ARGS ?=
# At most 8 parallel jobs: the machine is shared with other builds.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: setup build build-web run test test-cpp test-preset test-web test-asan format lint tidy clean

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
