#!/usr/bin/env python3
"""Start-up to the first screen of kalmor in a terminal.

    first_screen.py KALMOR DICT_DIR [RUNS]      (RUNS default 11)

Starts KALMOR in DICT_DIR on a fresh pseudo-terminal of 100x30 (no
display, so the terminal screen is used) and times from just before the
exec to the first output that holds the title line's "Quit", that is,
the first screen a user sees.  Each run then sends Esc and waits for the
program to end.  Prints each time and the median, in milliseconds.
"""
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import sys
import termios
import time

DEADLINE_S = 5.0        # a run that shows nothing by then has failed


def one_run(kalmor, folder):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["TERM"] = "xterm-256color"
    env["LC_ALL"] = "C.UTF-8"
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
            os.chdir(folder)
            os.execve(kalmor, [kalmor], env)
        finally:
            os._exit(127)
    seen = b""
    shown = None
    try:
        while time.monotonic() - start < DEADLINE_S:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen = (seen + chunk)[-4096:]
            if b"Quit" in seen:
                shown = time.monotonic() - start
                break
        os.write(fd, b"\x1b")
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            done, _ = os.waitpid(pid, os.WNOHANG)
            if done:
                pid = 0
                break
            ready, _, _ = select.select([fd], [], [], 0.05)
            if ready:
                try:
                    os.read(fd, 65536)
                except OSError:
                    pass
    finally:
        if pid:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(fd)
    return shown


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    kalmor, folder = os.path.abspath(sys.argv[1]), sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    times = []
    for _ in range(runs):
        t = one_run(kalmor, folder)
        if t is None:
            print("first screen: kalmor showed no title line within %.0f s" % DEADLINE_S)
            return 1
        times.append(t * 1000)
    print("first screen (terminal): median %.1f ms of %d runs (%s)"
          % (statistics.median(times), runs, " ".join("%.1f" % t for t in times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
