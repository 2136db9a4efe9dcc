#!/usr/bin/env python3
"""Runs the program for `make run` (scripts/run-in-lab.sh) and follows it
through the restarts of its updates.

    run-program.py PIDFILE PROGRAM [ARG...]

An installed update ends the program after it has started the new file
again, detached. This process takes in such orphans (a child subreaper), so
the program that was started again becomes its child: it follows that one,
and the run, its display and its session bus go on. PIDFILE always names the
program that runs now. SIGTERM, SIGINT and SIGHUP are passed on to it. The
exit status is that of the last program: its code, or 128 + its signal.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# A successor is a fork of the old program until it has started the new
# file; this long at most.
EXEC_WAIT_S = 10.0
POLL_S = 0.05


def say(text):
    try:
        print(f"run: {text}", file=sys.stderr, flush=True)
    except OSError:
        pass  # no terminal after a hang-up


def write_pid(path, pid):
    with open(f"{path}.tmp", "w", encoding="ascii") as f:
        f.write(f"{pid}\n")
    os.replace(f"{path}.tmp", path)


def children():
    """The live processes whose parent is this one."""
    me = os.getpid()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="ascii", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] not in ("Z", "X") and int(fields[1]) == me:
            found.append(int(name))
    return found


def runs_program(pid, program):
    """Is `pid` the program: its file, or a script of it run by its interpreter?"""
    try:
        if os.path.realpath(f"/proc/{pid}/exe") == program:
            return True
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")[:2]
    except OSError:
        return False
    return any(a and os.path.realpath(os.fsdecode(a)) == program for a in argv)


def successor(program):
    """The program started again by the one that just ended, or None."""
    until = time.monotonic() + EXEC_WAIT_S
    while True:
        left = children()
        for pid in left:
            if runs_program(pid, program):
                return pid
        if not left or time.monotonic() >= until:
            return None
        time.sleep(POLL_S)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pidfile, program, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    real = os.path.realpath(program)
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    current = os.fork()
    if current == 0:
        try:
            os.execv(program, [program, *args])
        finally:
            os._exit(127)
    write_pid(pidfile, current)

    asked = []  # a stop signal, also for a program that starts after it came

    def pass_on(signo, _frame):
        asked.append(signo)
        try:
            os.kill(current, signo)
        except ProcessLookupError:
            pass

    for signo in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signo, pass_on)
    while True:
        try:
            pid, status = os.wait()
        except ChildProcessError:
            return 0
        if pid != current:
            continue  # a helper the program left behind, or a fork of it
        code = os.waitstatus_to_exitcode(status)
        nxt = successor(real)
        if nxt is None:
            return code if code >= 0 else 128 - code
        current = nxt
        write_pid(pidfile, current)
        say(f"the program restarted (pid {current}); the run goes on")
        if asked:
            os.kill(current, asked[-1])


if __name__ == "__main__":
    sys.exit(main())
