#!/bin/sh
# Builds and runs the relay round-trip benchmark in a namespace lab (needs root).
# Usage: bench/relay/run.sh [commands=1000] [in_flight=100]
set -eu
cd "$(dirname "$0")/../.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j 4 --target relay_bench
exec build/dev/bench/relay/relay_bench "$@"
