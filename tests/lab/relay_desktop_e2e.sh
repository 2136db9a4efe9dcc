#!/usr/bin/env bash
# Desktop end to end of the site relay: the real program, on a virtual
# display inside the lab site of `make run`, with the local dashboard server
# in the same network. A page on the dashboard mints an enroll token and
# calls start_site_relay; the server sees the relay register on /ws/agent,
# runs a scan through it and must get the lab's devices back. Quitting keeps
# the saved enrollment, whose token is stored sealed.
#
#   relay_desktop_e2e.sh PROGRAM LAB_SITE REPO_ROOT
# Exit status 77 (skipped) when no lab can be made here (not root).
set -uo pipefail
exe=$1; lab_site=$2; root=$3
readonly port=8787         # the dev build's window opens http://localhost:8787
readonly wait_s=60         # for each step of the run
say() { echo "relay e2e: $*" >&2; }
fail() { say "FAIL: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || { say "skipped: a namespace lab needs root"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cv-relay-e2e.XXXXXX")
home=$work/home
mkdir -p "$home"
server=""; app=""; lab_pid=""
cleanup() {
  [ -n "$app" ] && kill -TERM -- "-$app" 2>/dev/null
  [ -n "$server" ] && kill -TERM "$server" 2>/dev/null
  [ -n "$lab_pid" ] && { kill -TERM "$lab_pid" 2>/dev/null; wait "$lab_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

coproc LAB { exec "$lab_site"; }
lab_pid=$LAB_PID
read -r -t "$wait_s" -u "${LAB[0]}" ns && read -r -t "$wait_s" -u "${LAB[0]}" ready && [ "$ready" = ready ] \
  || { say "skipped: the lab site could not be made"; exit 77; }
in_ns() { ip netns exec "$ns" "$@"; }
api() {  # METHOD PATH [JSON]: the server's answer, from inside the lab
  in_ns node -e '
    const [method, path, body] = process.argv.slice(1);
    fetch(`http://127.0.0.1:'"$port"'${path}`, { method, body: body || undefined, headers: { "Content-Type": "application/json" } })
      .then(async (r) => { process.stdout.write(await r.text()); process.exit(r.ok ? 0 : 1); })
      .catch((e) => { console.error(String(e)); process.exit(1); });' "$@"
}

(cd "$root" && exec ip netns exec "$ns" node tools/dashboard-server/server.mjs --port "$port" --sign-in-as operator \
   --telemetry-ms 0 --test-hooks) >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 $((wait_s * 4))); do api GET /__test/agents >/dev/null 2>&1 && break; sleep 0.25; done
api GET /__test/agents >/dev/null || fail "the dashboard server did not start: $(cat "$work/server.log")"

# The dashboard page of this run: enroll this computer as the site's relay.
page='<!doctype html><meta charset="utf-8"><title>relay e2e</title><script>
(async () => {
  const bridge = window.__CORVANTIS__;
  const minted = await fetch("/api/enroll-tokens", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{\"label\":\"e2e\"}" });
  const { token } = await minted.json();
  const status = await bridge.core.invoke("start_site_relay", { serverUrl: location.origin, enrollToken: token, siteId: "site-home", deviceName: "Lab PC" });
  document.title = "started " + status.running;
})().catch((e) => { document.title = "failed " + e; });
</script>'
api POST /__test/page "$(node -e 'process.stdout.write(JSON.stringify({ path: "/dashboard", html: process.argv[1] }))' "$page")" \
  >/dev/null || fail "the page could not be set"

setsid ip netns exec "$ns" env HOME="$home" xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- "$exe" \
  >"$work/program.log" 2>&1 &
app=$!

registered=""
for _ in $(seq 1 $((wait_s * 2))); do
  info=$(api GET /__test/agents) || true
  registered=$(node -e 'const a = JSON.parse(process.argv[1]).agents.find((x) => x.registered); process.stdout.write(a ? a.device_id : "")' "$info" 2>/dev/null)
  [ -n "$registered" ] && break
  sleep 0.5
done
[ -n "$registered" ] || fail "no relay registered; agents: $info; program: $(tail -20 "$work/program.log")"
say "relay registered as $registered"

scan=$(api POST /__test/agents/command '{"action":"relay_scan","timeout_ms":60000}') || fail "scan through the relay failed: $scan"
found=$(node -e 'const r = JSON.parse(process.argv[1]).result; if (r.ok !== true) process.exit(1);
  process.stdout.write(r.devices.map((d) => d.addr).sort().join(" "))' "$scan") || fail "the relay's scan failed: $scan"
say "the relay found: $found"
for addr in 10.77.0.20 10.77.0.30 10.77.0.40; do
  case " $found " in *" $addr "*) ;; *) fail "the lab device $addr is missing from the relay's scan";; esac
done

saved=$home/.corvantis/durudadaz-relay.json
[ -f "$saved" ] || fail "no saved enrollment"
grep -q 'cv_dev_' "$saved" && fail "the saved enrollment holds the device token in the clear"
# Ctrl-C or the session's SIGTERM end the program as Quit does; its exit
# status comes back through dbus-run-session and xvfb-run.
program_pid=$(ps -o pid=,comm= -g "$app" | awk '$2 == "corvantis" { print $1 }')
[ -n "$program_pid" ] || fail "the program is not running"
kill -TERM "$program_pid"
for _ in $(seq 1 $((wait_s * 4))); do kill -0 "$app" 2>/dev/null || break; sleep 0.25; done
wait "$app"; code=$?
app=""
[ "$code" -eq 0 ] || fail "the program ended with $code"
[ -f "$saved" ] || fail "quitting deleted the saved enrollment"
say "ok"
