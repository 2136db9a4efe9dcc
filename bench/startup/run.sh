#!/bin/sh
# Builds and runs the start-up benchmark: the program and a bare WebKitGTK
# window on the local dashboard page, in ABBA pairs. Needs root for a
# network namespace of its own (loopback only: the page reaches nothing
# outside, and port 8787 is free in it), under a virtual display and a
# session bus made inside that namespace.
# Usage: bench/startup/run.sh [pairs]
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
if [ -z "${CV_BENCH_BUILT:-}" ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev -j 8 --target corvantis startup_bench
fi
[ -f build/web/index.html ] || { echo "startup bench: no web client build (make build first)" >&2; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
  echo "startup bench: needs root for a network namespace of its own" >&2
  exit 2
fi
exec unshare --net -- sh -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- "$@"' \
  sh "$root/build/dev/bench/startup_bench" "$root/build/dev/src/main/corvantis" "$root" "$@"
