#!/usr/bin/env bash
# `make run`: the program on the local dashboard, inside a lab network.
#
#   scripts/run.sh BUILD_DIR
#
# 1. A lab site: tools/lab-site makes the namespace lab of tests/lab with a
#    handful of simulated devices; failing that, an empty network namespace
#    of our own (loopback only: scans find nothing). The program scans
#    whatever network it can see, so it never runs on this machine's own
#    network: without a namespace (no root) it starts with scans disabled.
# 2. Inside that network (scripts/run-in-lab.sh): the local dashboard server
#    (`npm run dashboard`, port 8787, signed in as the operator), the window
#    on $DISPLAY or on a virtual display with a tray, and a screenshot.
#
# Every run has a folder of its own, artifacts/run/<date>-<time>-<pid>
# (artifacts/run/latest names the newest), with the logs, the screenshot and
# run.pids, the processes it started. Ctrl-C, SIGTERM or SIGHUP (the terminal
# closed) end the program cleanly, then everything else the run started. A
# run that was killed outright leaves its run.pids behind; the next run ends
# what is left of it. CORVANTIS_RUN_DIR moves the folders elsewhere.
set -euo pipefail

# A shell started in the background by another shell inherits SIGINT as
# ignored, and bash cannot trap a signal ignored on entry: start again with
# SIGINT and SIGTERM at their defaults, so that Ctrl-C and kill -INT always
# stop the run. (SIGHUP stays as it came: under nohup the run is meant to
# outlive its terminal.)
ignored=$((16#$(awk '/^SigIgn:/ {print $2}' /proc/$$/status)))
if (( ignored & (1 << (2 - 1) | 1 << (15 - 1)) )) && [ -z "${CORVANTIS_RUN_SIGNALS_RESET:-}" ]; then
  CORVANTIS_RUN_SIGNALS_RESET=1 exec env --default-signal=INT,TERM "$0" "$@"
fi
unset CORVANTIS_RUN_SIGNALS_RESET ignored

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/run-procs.sh
. "$root/scripts/run-procs.sh"
build=${1:-build/dev}
[ -d "$build" ] || { echo "run: no build folder $build (make build first)" >&2; exit 1; }
build=$(cd "$build" && pwd)
exe=$build/src/main/corvantis
runs=${CORVANTIS_RUN_DIR:-$root/artifacts/run}
readonly dashboard_port=8787
readonly server_wait_s=20          # for the dashboard server to listen
readonly screenshot_delay_s=${CORVANTIS_SCREENSHOT_DELAY_S:-8}  # page load before the screenshot
readonly stop_wait_s=20            # for the program to end after it was asked to
readonly kept_runs=10              # folders of ended runs kept
readonly own_ns=cv-run-$$

[ -x "$exe" ] || { say "no program at $exe (make build first)"; exit 1; }

# --- this run's folder; what earlier runs left ---------------------------------
mkdir -p "$runs"
id=$(date -u +%Y%m%d-%H%M%S)-$$
out=$runs/$id
mkdir "$out"
record=$out/run.pids
# Written whole, so that another run starting now never reads it empty.
record_process "$record.new" runner $$
mv "$record.new" "$record"
ln -sfn "$id" "$runs/latest"
lab_pid=""
finish() {
  trap - INT TERM HUP
  if [ -n "$lab_pid" ]; then
    kill -TERM "$lab_pid" 2>/dev/null || true
    wait "$lab_pid" 2>/dev/null || true
  fi
  # Whatever is still running of this run: nothing when all went well.
  n=$(end_recorded "$record")
  if [ "$n" -gt 0 ]; then say "ended $n process(es) that outlived the program"; fi
  rm -f "$record"
}
trap finish EXIT
# Until the program runs, a signal simply ends the run (finish cleans up).
trap 'exit 130' INT TERM HUP

for earlier in "$runs"/[0-9]*-[0-9]*-[0-9]*/run.pids; do
  [ -f "$earlier" ] && [ "$earlier" != "$record" ] || continue
  run_is_live "$earlier" && continue
  n=$(end_recorded "$earlier")
  rm -f "$earlier"
  if [ "$n" -gt 0 ]; then
    say "ended $n process(es) left by an earlier run that was killed ($(dirname "$earlier"))"
  fi
done
# Old folders of ended runs go; live runs and the newest ones stay. The names
# begin with the date, so the glob lists the oldest first.
ended=()
for dir in "$runs"/[0-9]*-[0-9]*-[0-9]*/; do
  dir=${dir%/}
  if [ -d "$dir" ] && [ ! -f "$dir/run.pids" ]; then ended+=("$dir"); fi
done
if [ ${#ended[@]} -gt "$kept_runs" ]; then rm -rf -- "${ended[@]:0:${#ended[@]}-kept_runs}"; fi

say "this run's folder: $out"

# --- the lab -----------------------------------------------------------------
ns=""
program_args=()
lab_site=$build/tools/lab-site/lab-site
readonly lab_wait_s=30
if [ "$(id -u)" -ne 0 ]; then
  say "not root: no network namespace can be made."
elif [ -x "$lab_site" ]; then
  # The site serves its devices until its standard input closes or it is
  # told to stop; its first line is the namespace the program runs in.
  coproc LAB { exec "$lab_site" 2>>"$out/lab-site.log"; }
  lab_pid=$LAB_PID
  record_process "$record" lab "$lab_pid"
  if read -r -t "$lab_wait_s" -u "${LAB[0]}" ns && read -r -t "$lab_wait_s" -u "${LAB[0]}" ready \
     && [ "$ready" = ready ]; then
    say "lab site: namespace $ns on 10.77.0.0/24 with a router (.1), a NAS with a web console (.20),"
    say "a printer answering SSDP (.30), a PC answering NetBIOS (.40) and a host that ignores ping (.50);"
    say "the devices' responders end after the lab services' lifetime (5 minutes), the hosts stay."
  else
    say "the lab site could not be made (see $out/lab-site.log)."
    ns=""
  fi
else
  say "no lab site tool ($lab_site); build it with make build."
fi
if [ -z "$ns" ] && [ "$(id -u)" -eq 0 ]; then
  if ip netns add "$own_ns" 2>/dev/null; then
    echo "netns $own_ns - -" >>"$record"
    ip -n "$own_ns" link set lo up
    ns=$own_ns
    say "NO SIMULATED DEVICES: running in the empty namespace $ns; a scan there finds nothing,"
    say "and never this machine's own network."
  else
    say "could not make a network namespace."
  fi
fi
if [ -z "$ns" ]; then
  say "SCANS ARE DISABLED in this run: the program must not probe this machine's own network."
  program_args+=(--no-network-scans)
fi

# --- inside the lab: server, display, program ---------------------------------
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  say "no display (\$DISPLAY is unset): showing the window on a virtual display with a tray."
fi
say "starting $exe ${program_args[*]:-}"
cmd=()
[ -n "$ns" ] && cmd=(ip netns exec "$ns")
cmd+=("$root/scripts/run-in-lab.sh" "$out" "$dashboard_port" "$server_wait_s" "$screenshot_delay_s" "$headless"
      "$exe" "${program_args[@]}")


# A session of its own: the terminal's Ctrl-C and hang-up reach only this
# script, which asks the program to quit (SIGTERM, as Quit does) and lets the
# display, the session bus and the server end after it.
setsid "${cmd[@]}" &
child=$!
record_process "$record" session "$child"
say "to stop: Ctrl-C, Quit in the tray or File menu, or kill -TERM $$"
stop_at=""
stop() {
  [ -n "$stop_at" ] && return
  say "stopping"
  stop_at=$((SECONDS + stop_wait_s))
  kill -TERM "$child" 2>/dev/null || true
}
trap stop INT TERM HUP
code=0
while :; do
  status=""
  if [ -z "$stop_at" ]; then
    status=0
    wait "$child" || status=$?
  else
    sleep 0.2
  fi
  if proc_stat "$child"; then
    # A signal cut the wait short: the program is quitting, and one that
    # does not end in time is ended with the rest by finish.
    if [ -n "$stop_at" ] && [ "$SECONDS" -ge "$stop_at" ]; then
      say "the program did not end within ${stop_wait_s}s of being asked to"
      code=1
      break
    fi
    continue
  fi
  if [ -n "$status" ] && { [ "$status" -le 128 ] || [ -z "$stop_at" ]; }; then
    code=$status
  else
    wait "$child" 2>/dev/null || code=$?
  fi
  break
done
exit "$code"
