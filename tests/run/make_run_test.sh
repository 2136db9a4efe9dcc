#!/usr/bin/env bash
# scripts/run.sh (make run) with a stand-in program: two runs at once keep
# to their own folders, displays and namespaces; SIGTERM, SIGINT (also when
# the run was started in the background, with SIGINT ignored) and SIGHUP
# end a run and everything it started; a run killed outright is cleaned up
# by the next one. Every process a run starts carries a marker in its
# environment, so "nothing lingers" is checked without the run's own records.
#
#   make_run_test.sh     (needs root for the namespaces; exit 77 skips)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root: make run's network namespaces"; exit 77; }
for tool in ip Xvfb xauth dbus-run-session node; do
  command -v "$tool" >/dev/null || { echo "needs $tool (make setup)"; exit 77; }
done

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
token=cv-run-test-$$
readonly wait_s=40

fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }

# Pids of the processes of run NAME (their environment holds its marker).
marked() {
  local env
  for env in /proc/[0-9]*/environ; do
    grep -qzx "CV_RUN_TEST_MARK=$token-$1" "$env" 2>/dev/null || continue
    env=${env#/proc/}
    echo "${env%/environ}"
  done
  return 0
}

declare -A runner
cleanup() {
  local name pid
  for name in a b c d e f; do
    for pid in $(marked "$name"); do kill -KILL "$pid" 2>/dev/null || true; done
    # After a failure, the namespace of a run that could not clean up.
    [ -n "${runner[$name]:-}" ] && { ip netns del "cv-run-${runner[$name]}" 2>/dev/null || true; }
  done
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT

# until SECONDS WHAT COMMAND...: polls COMMAND until it succeeds.
until_ok() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
    sleep 0.2
  done
}

# The stand-in writes its pid, display and network namespace, then waits
# (still named as the program). With CV_RUN_TEST_RESTART it first does what
# an installed update does: starts its file again, detached, and ends.
mkdir -p "$work/build/src/main"
cat >"$work/build/src/main/corvantis" <<'PROGRAM'
#!/usr/bin/env bash
if [ -n "${CV_RUN_TEST_RESTART:-}" ] && [ ! -e "$CV_RUN_TEST_STATE.first" ]; then
  echo "$$" >"$CV_RUN_TEST_STATE.first"
  ( "$0" "$@" & )
  exit 0
fi
echo "$$ ${DISPLAY:-none} $(readlink /proc/self/ns/net)" >"$CV_RUN_TEST_STATE.tmp"
mv "$CV_RUN_TEST_STATE.tmp" "$CV_RUN_TEST_STATE"
exec -a "$0" sleep 600
PROGRAM
chmod +x "$work/build/src/main/corvantis"

# Started with & from this script: SIGINT arrives ignored, as it does for a
# `make run &` from any script. start NAME [VAR=value...]
start() {
  env -u DISPLAY CV_RUN_TEST_MARK="$token-$1" CV_RUN_TEST_STATE="$work/$1.state" "${@:2}" \
    CORVANTIS_RUN_DIR="$work/runs" CORVANTIS_SCREENSHOT_DELAY_S=1 \
    "$root/scripts/run.sh" "$work/build" >"$work/$1.log" 2>&1 &
  runner[$1]=$!
}
up() { [ -s "$work/$1.state" ]; }
program_of() { cut -d' ' -f1 "$work/$1.state"; }
ended() { ! kill -0 "${runner[$1]}" 2>/dev/null; }
gone() { [ -z "$(marked "$1")" ]; }
# The run ends by itself after SIGNAL, and nothing of it is left.
stop_with() {
  kill "-$1" "${runner[$2]}"
  until_ok "$wait_s" "run $2 to end after SIG$1" ended "$2"
  until_ok 5 "the processes of run $2 to end" gone "$2"
}

# --- two runs at once ----------------------------------------------------------
start a
start b
until_ok "$wait_s" "the program of run a" up a
until_ok "$wait_s" "the program of run b" up b
read -r pa da na <"$work/a.state"
read -r pb db nb <"$work/b.state"
[ "$da" != "$db" ] || fail "both runs show their window on display $da"
[ "$na" != "$nb" ] || fail "both programs run in the network namespace $na"
[ "$na" != "$(readlink /proc/self/ns/net)" ] || fail "the program runs in this machine's own network"
fa=$(echo "$work"/runs/*-"${runner[a]}")
fb=$(echo "$work"/runs/*-"${runner[b]}")
[ -d "$fa" ] && [ -d "$fb" ] || fail "each run has a folder of its own: $(ls "$work/runs")"
[ "$(cat "$fa/program.pid")" = "$pa" ] && [ "$(cat "$fb/program.pid")" = "$pb" ] \
  || fail "a run folder names another run's program"

stop_with TERM a
kill -0 "$pb" 2>/dev/null || fail "stopping run a ended the program of run b"
[ ! -e "$fa/run.pids" ] || fail "run a ended but left its record of running processes"
stop_with INT b

# --- the terminal closes ---------------------------------------------------------
start c
until_ok "$wait_s" "the program of run c" up c
stop_with HUP c

# --- a run killed outright -------------------------------------------------------
start d
until_ok "$wait_s" "the program of run d" up d
pd=$(program_of d)
kill -KILL "${runner[d]}"
{ wait "${runner[d]}"; } 2>/dev/null || true
sleep 1
kill -0 "$pd" 2>/dev/null || fail "nothing of run d outlived its runner: this case tests nothing"
start e
until_ok "$wait_s" "the program of run e" up e
until_ok 20 "run e to end what run d left" gone d
grep -q "ended [0-9]* process(es) left by an earlier run" "$work/e.log" || fail "run e did not say what it ended"
stop_with TERM e

# --- an update restarts the program ----------------------------------------------
start f CV_RUN_TEST_RESTART=1
until_ok "$wait_s" "the restarted program of run f" up f
pf=$(program_of f)
[ "$pf" != "$(cat "$work/f.state.first")" ] || fail "run f's program did not start again"
ended f && fail "run f ended when its program restarted"
ff=$(echo "$work"/runs/*-"${runner[f]}")
named_restarted() { [ "$(cat "$ff/program.pid" 2>/dev/null)" = "$pf" ]; }
until_ok "$wait_s" "run f's program.pid to name the restarted program ($pf)" named_restarted
stop_with TERM f

for name in a b c d e f; do
  if ip netns list | awk '{print $1}' | grep -qx "cv-run-${runner[$name]}"; then fail "run $name left its namespace"; fi
done
[ -z "$(ls "$work"/runs/*/run.pids 2>/dev/null)" ] || fail "records of running processes are left: $(ls "$work"/runs/*/run.pids)"
echo "ok"
