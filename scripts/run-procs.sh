# shellcheck shell=bash
# Sourced by scripts/run.sh and scripts/run-in-lab.sh: the record of the
# processes a `make run` started, and ending them.
#
# A record (the run folder's run.pids) holds one line a process:
#
#   ROLE PID SESSION START
#
# START is the process's start time (clock ticks since boot, /proc/PID/stat),
# so a pid given to a new process is never taken for the recorded one.
# Roles: runner (scripts/run.sh), lab (the lab site), session (the leader of
# the run's own session), program, server (the leader of the dashboard
# server's session), display, tray, and member (anything else found in one
# of the run's sessions). A line "netns NAME - -" names a namespace the run
# made. A record whose runner is gone belongs to a run that was killed.

# Messages go to standard error; after a hang-up there is no terminal to
# write to, and that is no reason to stop.
say() { echo "run: $*" >&2 || true; }

# Sets ps_session and ps_start for a running process; fails when it is gone
# or a zombie. No subshell: it is called for every process on the machine.
proc_stat() {
  local stat rest
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  rest=${stat##*) }
  local -a f
  read -r -a f <<<"$rest"
  case ${f[0]} in Z | X) return 1 ;; esac
  ps_session=${f[3]}
  ps_start=${f[19]}
}

# Is PID still the process that started at START?
alive() { proc_stat "$1" && [ "$ps_start" = "$2" ]; }

# record_process FILE ROLE PID [SESSION]: appends the process's line (nothing
# when it is already gone). SESSION is for a process that is about to make a
# session of its own, whose id is its pid.
record_process() {
  proc_stat "$3" || return 0
  echo "$2 $3 ${4:-$ps_session} $ps_start" >>"$1"
}

# "PID START" of every running process of session SID.
session_members() {
  local dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    proc_stat "$pid" || continue
    [ "$ps_session" = "$1" ] && echo "$pid $ps_start"
  done
  return 0
}

# record_session FILE SID: records every member of session SID.
record_session() {
  local pid start
  while read -r pid start; do echo "member $pid $2 $start" >>"$1"; done < <(session_members "$2")
}

# Is the run of record FILE still going (its runner alive)?
run_is_live() {
  local role pid sid start
  while read -r role pid sid start; do
    [ "$role" = runner ] && alive "$pid" "$start" && return 0
  done <"$1"
  return 1
}

# wait_gone SECONDS "PID START"...: waits until none of them runs.
wait_gone() {
  local deadline=$((SECONDS + $1)) p left
  shift
  while :; do
    left=0
    for p in "$@"; do
      alive ${p} && left=1 && break
    done
    [ "$left" = 0 ] || [ "$SECONDS" -ge "$deadline" ] && break
    sleep 0.1
  done
  return 0
}

# signal_all SIGNAL "PID START"...: signals those that still run.
signal_all() {
  local sig=$1 p
  shift
  for p in "$@"; do
    # shellcheck disable=SC2086  # "PID START" splits on purpose
    alive ${p} && kill "-$sig" "${p%% *}" 2>/dev/null
  done
  return 0
}

# end_recorded FILE: ends what still runs of the run of FILE (the program
# first, with time to quit cleanly, then the rest), deletes the namespaces it
# made, and prints how many processes it ended. The runner and its terminal
# session are never touched.
end_recorded() {
  local file=$1 role pid sid start
  local -a programs=() others=()
  local -A sessions=() seen=([$$]=1 [$BASHPID]=1)
  local -a namespaces=() labs=()
  if [ ! -f "$file" ]; then
    echo 0
    return 0
  fi
  while read -r role pid sid start; do
    case $role in
      runner) continue ;;
      netns) namespaces+=("$pid"); continue ;;
      lab) labs+=("$pid") ;;
    esac
    alive "$pid" "$start" || continue
    # The session's id is not given out again while one of its members
    # lives, so everything in a session with a recorded member still in it
    # belongs to this run.
    [ "$role" != lab ] && [ "$ps_session" = "$sid" ] && sessions[$sid]=1
    [ -n "${seen[$pid]:-}" ] && continue
    seen[$pid]=1
    if [ "$role" = program ]; then programs+=("$pid $start"); else others+=("$pid $start"); fi
  done <"$file"
  for sid in "${!sessions[@]}"; do
    while read -r pid start; do
      [ -n "${seen[$pid]:-}" ] && continue
      seen[$pid]=1
      others+=("$pid $start")
    done < <(session_members "$sid")
  done
  signal_all TERM "${programs[@]}"
  wait_gone 10 "${programs[@]}"
  signal_all TERM "${others[@]}"
  wait_gone 5 "${programs[@]}" "${others[@]}"
  signal_all KILL "${programs[@]}" "${others[@]}"
  wait_gone 2 "${programs[@]}" "${others[@]}"
  if [ "$(id -u)" -eq 0 ]; then
    # A lab site that did not end cleanly leaves its namespaces
    # ("cvlab-<pid>-..."); a namespace of the run's own is deleted too.
    for pid in "${labs[@]}"; do
      proc_stat "$pid" && continue
      while read -r sid _; do
        [[ $sid == cvlab-"$pid"-* ]] && namespaces+=("$sid")
      done < <(ip netns list 2>/dev/null)
    done
    for sid in "${namespaces[@]}"; do ip netns del "$sid" 2>/dev/null || true; done
  fi
  echo $((${#programs[@]} + ${#others[@]}))
}
