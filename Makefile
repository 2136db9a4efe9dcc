# Front door: `make run` builds and starts the program in a lab network,
# `make test` builds and runs every test. Both set the machine up first.
PRESET ?= dev
CMAKE_ARGS ?=
# At most 8 parallel jobs: the machine is shared with other builds.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: setup build build-web run test test-cpp test-web test-asan clean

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

# The toolkit's libraries keep caches until the process ends; the leak
# checker is told so for every test binary that loads them.
LSAN_SUPPRESSIONS := $(CURDIR)/src/framework/gtk/lsan.supp

test-asan: setup build-web
	@cmake --preset asan $(CMAKE_ARGS) >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@LSAN_OPTIONS=suppressions=$(LSAN_SUPPRESSIONS) ctest --preset asan -j $(JOBS)

clean:
	rm -rf build
