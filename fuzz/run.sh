#!/usr/bin/env bash
# Runs every fuzz target of a build for a set time each, seeded from
# fuzz/corpus/<name>/ (read only: new inputs go to the build folder).
#   fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET [NAME...]
# A crash, a leak, a broken property or an input that takes longer than
# the time-out fails the run; the input is kept under BUILD_DIR/fuzz-crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
# One input that runs this long is a hang.
timeout_s=10
if [ $# -gt 0 ]; then
  names=("$@")
else
  read -r -a targets <"$build/fuzz-targets.txt"
  names=("${targets[@]#fuzz_}")
fi
crashes="$build/fuzz-crashes"
mkdir -p "$crashes"
failed=()
for name in "${names[@]}"; do
  work="$build/fuzz-work/$name"
  mkdir -p "$work"
  log="$work/last-run.log"
  start=$(date +%s)
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/$name-" -print_final_stats=1 "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    printf 'fuzz %-14s ok   %3ss %9s runs\n' "$name" "$(($(date +%s) - start))" "${runs:-?}"
  else
    printf 'fuzz %-14s FAILED (log: %s)\n' "$name" "$log"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) failed: ${failed[*]}" >&2
  exit 1
fi
