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
# 2. The local dashboard server (`npm run dashboard`, port 8787) in the same
#    network as the program, since the window opens http://localhost:8787.
# 3. The window: on $DISPLAY when there is one; otherwise on a virtual
#    display (xvfb-run), with a screenshot saved under artifacts/run/.
#
# Ctrl-C (or SIGTERM) ends the program cleanly, then the server and the lab.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/dev}
[ -d "$build" ] || { echo "run: no build folder $build (make build first)" >&2; exit 1; }
build=$(cd "$build" && pwd)
exe=$build/src/main/corvantis
out=$root/artifacts/run
readonly dashboard_port=8787
readonly server_wait_s=20          # for the dashboard server to listen
readonly screenshot_delay_s=${CORVANTIS_SCREENSHOT_DELAY_S:-8}  # page load before the screenshot
readonly own_ns=cv-run-$$

say() { echo "run: $*" >&2; }

[ -x "$exe" ] || { say "no program at $exe (make build first)"; exit 1; }
mkdir -p "$out"

# --- the lab -----------------------------------------------------------------
ns=""
lab_pid=""
own_ns_made=0
program_args=()
lab_site=$build/tools/lab-site/lab-site
readonly lab_wait_s=30
if [ "$(id -u)" -ne 0 ]; then
  say "not root: no network namespace can be made."
elif [ -x "$lab_site" ]; then
  # The site serves its devices until its standard input closes or it is
  # told to stop; its first line is the namespace the program runs in.
  coproc LAB { exec "$lab_site"; }
  lab_pid=$LAB_PID
  if read -r -t "$lab_wait_s" -u "${LAB[0]}" ns && read -r -t "$lab_wait_s" -u "${LAB[0]}" ready \
     && [ "$ready" = ready ]; then
    say "lab site: namespace $ns on 10.77.0.0/24 with a router (.1), a NAS with a web console (.20),"
    say "a printer answering SSDP (.30), a PC answering NetBIOS (.40) and a host that ignores ping (.50);"
    say "the devices' responders end after the lab services' lifetime (5 minutes), the hosts stay."
  else
    say "the lab site could not be made (see the lines above)."
    ns=""
  fi
else
  say "no lab site tool ($lab_site); build it with make build."
fi
if [ -z "$ns" ] && [ "$(id -u)" -eq 0 ]; then
  if ip netns add "$own_ns" 2>/dev/null; then
    ip -n "$own_ns" link set lo up
    ns=$own_ns
    own_ns_made=1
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

cleanup() {
  if [ -n "$lab_pid" ]; then
    kill -TERM "$lab_pid" 2>/dev/null || true
    wait "$lab_pid" 2>/dev/null || true
  fi
  if [ "$own_ns_made" = 1 ]; then ip netns del "$own_ns" 2>/dev/null || true; fi
}
trap cleanup EXIT

in_ns() {
  if [ -n "$ns" ]; then ip netns exec "$ns" "$@"; else "$@"; fi
}


# --- inside the lab: server, program, window ----------------------------------
# Runs in the lab's network, on the display given to it.
inner=$(mktemp "${TMPDIR:-/tmp}/corvantis-run.XXXXXX")
cat >"$inner" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
root=$1; exe=$2; out=$3; port=$4; wait_s=$5; shot_delay=$6; headless=$7; shift 7
say() { echo "run: $*" >&2; }
server=""
if [ -f "$root/tools/dashboard-server/server.mjs" ] \
   && (cd "$root" && node -e "process.exit(require('./package.json').scripts?.dashboard ? 0 : 1)") 2>/dev/null; then
  # Its own process group, so that npm and the node it starts end together.
  (cd "$root" && exec setsid npm run --silent dashboard -- --sign-in-as operator --test-hooks) >"$out/dashboard-server.log" 2>&1 &
  server=$!
  for _ in $(seq 1 $((wait_s * 4))); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.25
  done
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null \
    && say "dashboard server on http://localhost:$port (log: $out/dashboard-server.log)" \
    || say "the dashboard server did not listen on $port within ${wait_s}s (log: $out/dashboard-server.log)"
else
  say "no local dashboard server (tools/dashboard-server with 'npm run dashboard' is missing):"
  say "starting anyway; the window shows the browser's error page for http://localhost:$port."
fi

"$exe" "$@" &
app=$!
echo "$app" >"$out/corvantis.pid"
stop() { kill -TERM "$app" 2>/dev/null; }
trap stop INT TERM
if [ "$headless" = 1 ]; then
  ( sleep "$shot_delay"
    if kill -0 "$app" 2>/dev/null; then
      if command -v xwd >/dev/null && xwd -root -silent -display "$DISPLAY" >"$out/screenshot.xwd" 2>/dev/null \
         && python3 "$root/scripts/xwd2png.py" "$out/screenshot.xwd" "$out/screenshot.png"; then
        rm -f "$out/screenshot.xwd"
        say "screenshot of the virtual display: $out/screenshot.png"
      else
        say "no screenshot: xwd (x11-apps) is missing or the display could not be read"
      fi
    fi ) &
fi
code=0
while :; do
  wait "$app"; code=$?
  kill -0 "$app" 2>/dev/null || break
done
[ -n "$server" ] && { kill -TERM -- "-$server" 2>/dev/null; wait "$server" 2>/dev/null; }
say "corvantis ended with exit code $code"
exit "$code"
INNER
chmod +x "$inner"
trap 'rm -f "$inner"; cleanup' EXIT

headless=0
launcher=()
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  say "no display (\$DISPLAY is unset): showing the window on a virtual display (xvfb-run)."
  launcher=(xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session --)
elif [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  launcher=(dbus-run-session --)
fi
say "starting $exe ${program_args[*]:-}"
cmd=()
[ -n "$ns" ] && cmd=(ip netns exec "$ns")
cmd+=("${launcher[@]}" "$inner" "$root" "$exe" "$out" "$dashboard_port" "$server_wait_s" "$screenshot_delay_s"
      "$headless" "${program_args[@]}")
# A session of its own: the terminal's Ctrl-C reaches only this script, which
# asks the program to quit (SIGTERM, as Quit does) and lets the virtual
# display, the session bus and the server end after it.
rm -f "$out/corvantis.pid"
setsid "${cmd[@]}" &
child=$!
stop_program() {
  if [ -s "$out/corvantis.pid" ]; then
    kill -TERM "$(cat "$out/corvantis.pid")" 2>/dev/null || true
  else
    kill -TERM -- "-$child" 2>/dev/null || true
  fi
}
trap stop_program INT TERM
code=0
while :; do
  # A signal ends the wait early (status above 128); the program still ends.
  if wait "$child"; then code=0; else code=$?; fi
  kill -0 "$child" 2>/dev/null || break
done
rm -f "$out/corvantis.pid"
exit "$code"
