#!/usr/bin/env bash
# The part of `make run` inside the lab's network, in a session of its own
# (scripts/run.sh starts it there):
#
#   run-in-lab.sh OUT PORT SERVER_WAIT_S SCREENSHOT_DELAY_S HEADLESS PROGRAM [ARG...]
#
# 1. With HEADLESS=1: a virtual display a little larger than the window, with
#    a tray (trayer) along its bottom edge, where the program's tray icon docks;
#    its number and authority file are printed so that other X clients can
#    use it, and a screenshot of it is saved in OUT.
# 2. The local dashboard server on PORT, signed in as the operator.
# 3. The program, with a session bus of its own (scripts/run-program.py,
#    which follows it through the restart of an update). SIGINT, SIGTERM and
#    SIGHUP ask it to quit; when it has ended, the server, the tray and the
#    display are ended too, and the exit status is the program's.
#
# Every process started here is recorded in OUT/run.pids (scripts/run-procs.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/run-procs.sh
. "$root/scripts/run-procs.sh"
out=$1 port=$2 wait_s=$3 shot_delay=$4 headless=$5 exe=$6
shift 6
record=$out/run.pids
# The window is 1240x820 and, with no window manager to place it, opens at
# the top left; the tray runs along the bottom edge, below it.
readonly screen=1280x860x24 tray_height=24
readonly display_wait_s=10 program_wait_s=10

program=""
stopping=0
stop() {
  stopping=1
  # The program that runs now: an update's restart replaces the first one.
  [ -n "$program" ] && program=$(cat "$out/program.pid" 2>/dev/null || echo "$program")
  [ -n "$program" ] && kill -TERM "$program" 2>/dev/null
}
trap stop INT TERM HUP

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

# --- the virtual display and its tray ----------------------------------------
display_pid="" tray_pid=""
if [ "$headless" = 1 ]; then
  # An authority file of the run's own: only who can read it may connect.
  export XAUTHORITY=$out/Xauthority
  (umask 077 && : >"$XAUTHORITY")
  cookie=$(mcookie)
  # A display number of its own: Xvfb takes the lock file of a free number
  # and refuses a taken one, so two runs starting together cannot share one.
  # It tells its parent that it is ready with SIGUSR1 when it starts with
  # that signal ignored.
  display_ready=0
  trap 'display_ready=1' USR1
  for n in $(seq 90 189); do
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie" 2>/dev/null
    (trap '' USR1 && exec Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY") 2>>"$out/display.log" &
    display_pid=$!
    for _ in $(seq 1 $((display_wait_s * 10))); do
      [ "$display_ready" = 1 ] && break
      kill -0 "$display_pid" 2>/dev/null || break
      sleep 0.1
    done
    [ "$display_ready" = 1 ] && break
    kill -TERM "$display_pid" 2>/dev/null
    wait "$display_pid" 2>/dev/null
    display_pid=""
  done
  trap - USR1
  if [ -z "$display_pid" ]; then
    say "the virtual display did not start (log: $out/display.log)"
    exit 1
  fi
  record_process "$record" display "$display_pid"
  export DISPLAY=":$n"
  echo "$DISPLAY" >"$out/display"
  say "virtual display $DISPLAY (${screen%x*}); other X clients reach it with DISPLAY=$DISPLAY XAUTHORITY=$XAUTHORITY"
  if command -v trayer >/dev/null; then
    trayer --edge bottom --align right --widthtype percent --width 100 --height "$tray_height" \
      --SetDockType true --SetPartialStrut true --transparent false >"$out/tray.log" 2>&1 &
    tray_pid=$!
    record_process "$record" tray "$tray_pid"
  else
    say "no tray on the virtual display (trayer is missing: make setup installs it)"
  fi
fi

# --- the dashboard server -----------------------------------------------------
server=""
if port_open; then
  say "a dashboard server already listens on port $port in this network; the window shows that one"
elif [ -f "$root/tools/dashboard-server/server.mjs" ] \
   && (cd "$root" && node -e "process.exit(require('./package.json').scripts?.dashboard ? 0 : 1)") 2>/dev/null; then
  # A sample update for the program's update check: this build with a note
  # after its last byte, offered as 0.1.16 and signed with the build folder's
  # development key (only the dev preset has one), its download spread over
  # some seconds so that the progress can be followed. Installing it
  # replaces the program file of this build and restarts it; the restarted
  # program is the same build, so it still says 0.1.15 and is offered the
  # sample again.
  updates=()
  key_dir=$(dirname "$(dirname "$(dirname "$exe")")")/updater-dev-key
  if [ -f "$key_dir/secret.pem" ]; then
    mkdir -p "$out/releases"
    { cat "$exe"; printf '\ncorvantis sample update 0.1.16\n'; } >"$out/releases/corvantis"
    printf '{"version":"0.1.16","file":"corvantis","notes":"Sample update of the local dashboard server.","pub_date":"%s"}' \
      "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$out/releases/0.1.16.json"
    updates=(--releases "$out/releases" --updater-key "$key_dir" --package-ms 8000)
  fi
  # Its own session, so that npm and the node it starts end together.
  (cd "$root" && exec setsid npm run --silent dashboard -- --sign-in-as operator --test-hooks "${updates[@]}") >"$out/dashboard-server.log" 2>&1 &
  server=$!
  record_process "$record" server "$server" "$server"
  for _ in $(seq 1 $((wait_s * 4))); do
    port_open && break
    [ "$stopping" = 1 ] && break
    sleep 0.25
  done
  if port_open; then
    say "dashboard server on http://localhost:$port, signed in as the operator (log: $out/dashboard-server.log)"
  else
    say "the dashboard server did not listen on $port within ${wait_s}s (log: $out/dashboard-server.log)"
  fi
else
  say "no local dashboard server (tools/dashboard-server with 'npm run dashboard' is missing):"
  say "starting anyway; the window shows the browser's error page for http://localhost:$port."
fi

# --- the program ----------------------------------------------------------------
launcher=()
if [ "$headless" = 1 ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  launcher=(dbus-run-session --)
fi
code=0
if [ "$stopping" = 0 ]; then
  # The wrapper writes the program's pid, and follows the program through
  # the restart of an update, so that the run goes on with the new one.
  "${launcher[@]}" python3 "$root/scripts/run-program.py" "$out/program.pid" "$exe" "$@" &
  started=$!
  for _ in $(seq 1 $((program_wait_s * 10))); do
    [ -s "$out/program.pid" ] && break
    sleep 0.1
  done
  program=$(cat "$out/program.pid" 2>/dev/null)
  if [ -n "$program" ]; then
    record_process "$record" program "$program"
    # Everything of this session and the server's so far: the session bus,
    # the display, npm and node.
    record_session "$record" "$$"
    [ -n "$server" ] && record_session "$record" "$server"
    [ "$stopping" = 1 ] && kill -TERM "$program" 2>/dev/null
  fi
  if [ "$headless" = 1 ]; then
    ( sleep "$shot_delay"
      if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        if command -v xwd >/dev/null && xwd -root -silent -display "$DISPLAY" >"$out/screenshot.xwd" 2>/dev/null \
           && python3 "$root/scripts/xwd2png.py" "$out/screenshot.xwd" "$out/screenshot.png"; then
          rm -f "$out/screenshot.xwd"
          say "screenshot of the virtual display: $out/screenshot.png"
        else
          say "no screenshot: xwd (x11-apps) is missing or the display could not be read"
        fi
      fi ) &
  fi
  while :; do
    wait "$started"
    code=$?
    kill -0 "$started" 2>/dev/null || break
  done
fi

# --- the rest, last started first ------------------------------------------------
if [ -n "$server" ]; then
  kill -TERM -- "-$server" 2>/dev/null
  wait "$server" 2>/dev/null
fi
for pid in $tray_pid $display_pid; do
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
# Anything else of this session (a pending screenshot, a tool the program
# left behind); this script itself stays.
while read -r pid _; do
  [ "$pid" != $$ ] && kill -TERM "$pid" 2>/dev/null
done < <(session_members "$$")
say "corvantis ended with exit code $code"
exit "$code"
