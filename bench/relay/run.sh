#!/bin/sh
# Builds and runs the relay round-trip benchmark in a namespace lab (needs root).
# Measures the optimised build, as the program ships; PRESET=dev measures the
# debug build instead.
# Usage: [PRESET=bench] bench/relay/run.sh [commands=1000] [in_flight=100]
set -eu
cd "$(dirname "$0")/../.."
preset=${PRESET:-bench}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j 4 --target relay_bench
exec "build/$preset/bench/relay/relay_bench" "$@"
