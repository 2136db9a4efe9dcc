#!/bin/sh
# Builds and runs the LAN scan benchmark in a namespace lab (needs root).
# Usage: bench/lan-scan/run.sh [rounds] [lab...]   (lab: "<hosts>" or "<hosts>/half")
set -eu
cd "$(dirname "$0")/../.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j 8 --target lan_scan_bench
exec build/dev/bench/lan-scan/lan_scan_bench "$@"
