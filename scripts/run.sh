#!/usr/bin/env bash
# `make run`: the program on the local dashboard, inside a lab network.
#
#   scripts/run.sh BUILD_DIR
#
# 1. A lab site: tests/lab's namespace with its simulated devices when that
#    lab exists; otherwise an empty network namespace of our own (loopback
#    only: scans find nothing). The program scans whatever network it can
#    see, so it never runs on this machine's own network: without a
#    namespace (no root, no `ip netns`) it starts with its scans disabled.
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
lab_down=()
program_args=()
lab_script=$root/tests/lab/lab.sh
if [ "$(id -u)" -ne 0 ]; then
  say "not root: no network namespace can be made."
elif [ -x "$lab_script" ]; then
  ns=$("$lab_script" up) || { say "tests/lab could not make its lab site"; ns=""; }
  [ -n "$ns" ] && lab_down=("$lab_script" down "$ns")
  [ -n "$ns" ] && say "lab site: namespace $ns with the simulated devices of tests/lab"
fi
if [ -z "$ns" ] && [ "$(id -u)" -eq 0 ]; then
  if ip netns add "$own_ns" 2>/dev/null; then
    ip -n "$own_ns" link set lo up
    ns=$own_ns
    lab_down=(ip netns del "$own_ns")
    say "no lab of simulated devices (tests/lab/lab.sh is missing): running in the empty namespace $ns;"
    say "a scan there finds no devices, and never this machine's network."
  else
    say "could not make a network namespace."
  fi
fi
if [ -z "$ns" ]; then
  say "SCANS ARE DISABLED in this run: the program must not probe this machine's own network."
  program_args+=(--no-network-scans)
fi

in_ns() {
  if [ -n "$ns" ]; then ip netns exec "$ns" "$@"; else "$@"; fi
}

cleanup() {
  if [ ${#lab_down[@]} -gt 0 ]; then "${lab_down[@]}" >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT

# --- inside the lab: server, program, window ----------------------------------
# Runs in the lab's network, on the display given to it.
inner=$(mktemp "${TMPDIR:-/tmp}/corvantis-run.XXXXXX")
cat >"$inner" <<'INNER'
#!/usr/bin/env bash
set -uo pipefail
root=$1; exe=$2; out=$3; port=$4; wait_s=$5; shot_delay=$6; headless=$7; shift 7
say() { echo "run: $*" >&2; }
server=""
if [ -d "$root/tools/dashboard-server" ] && (cd "$root" && npm run --silent 2>/dev/null | grep -qx '  dashboard'); then
  # Its own process group, so that npm and the node it starts end together.
  (cd "$root" && exec setsid npm run --silent dashboard) >"$out/dashboard-server.log" 2>&1 &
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
set +e
in_ns "${launcher[@]}" "$inner" "$root" "$exe" "$out" "$dashboard_port" "$server_wait_s" "$screenshot_delay_s" \
  "$headless" "${program_args[@]}"
code=$?
set -e
exit "$code"
