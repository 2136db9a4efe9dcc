# Front door: `make run` builds and starts the program in a lab network,
# `make test` builds and runs every test. Both set the machine up first.
PRESET ?= dev
CMAKE_ARGS ?=
# At most 8 parallel jobs: the machine is shared with other builds.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: setup build build-web run test test-cpp test-web test-asan format lint tidy clean

setup:
	@scripts/setup.sh

build-web: setup
	@npm run --silent build

build: setup build-web
	@cmake --preset $(PRESET) $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run.sh build/$(PRESET)

test-cpp: build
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
