#!/usr/bin/env python3
"""Runs a command so that nothing it starts outlives it.

This process becomes the reaper of the command's whole tree (Linux's child
subreaper): a process that leaves the tree, as Wine's server does when it
detaches or a test's terminal session does, is adopted here instead of by
init. When the command has ended, whatever still runs of its tree is ended
too (SIGTERM, ten seconds later SIGKILL) and named on standard error.
SIGINT, SIGTERM and SIGHUP are passed on to the command.

Usage: reap.py COMMAND [ARGUMENTS...]; the exit status is the command's.
"""
import ctypes
import os
import signal
import sys
import time

PR_SET_CHILD_SUBREAPER = 36


def descendants():
    """The processes below this one, parents before their children."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        # After the name: the state, then the parent's id. Zombies are
        # reaped, not ended.
        if fields[0] != "Z":
            parents[int(entry)] = int(fields[1])
    found, frontier = [], [os.getpid()]
    while frontier:
        children = [pid for pid, parent in parents.items() if parent in frontier]
        found += children
        frontier = children
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as line:
            return line.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def reap_ended():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_the_rest():
    for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
        left = descendants()
        if not left:
            return
        for pid in left:
            print(f"reap.py: still running after the run, sent {sig.name}: {pid} {command_line(pid)}",
                  file=sys.stderr)
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while descendants() and time.monotonic() < deadline:
            reap_ended()
            time.sleep(0.2)
        reap_ended()


def main():
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit(f"reap.py: cannot become a subreaper: {os.strerror(ctypes.get_errno())}")
    command = os.fork()
    if command == 0:
        try:
            os.execvp(sys.argv[1], sys.argv[1:])
        finally:
            os._exit(127)

    def pass_on(sig, _frame):
        try:
            os.kill(command, sig)
        except ProcessLookupError:
            pass

    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, pass_on)
    # Every child that ends is reaped here, adopted ones too, until the command ends.
    while True:
        pid, status = os.waitpid(-1, 0)
        if pid == command:
            break
    end_the_rest()
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else
             128 + os.WTERMSIG(status))


if __name__ == "__main__":
    main()
