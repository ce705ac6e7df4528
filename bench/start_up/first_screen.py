#!/usr/bin/env python3
"""kalmor's first terminal screen beside `less -f` on the same text.

    first_screen.py [--cold] [--runs N] DICT_DIR KALMOR [OTHER_KALMOR...]

Each run starts a program on a fresh pseudo-terminal of 100x30 with no
display (so kalmor draws in the terminal), TERM=xterm-256color and
LC_ALL=C.UTF-8, and times from just before the fork to the first screen
a user sees: for kalmor (and each other build of it given, an older one
say, timed the same way), output holding both the title line's "Quit" and
the definition box's bottom corner (the last row it draws); for less,
`less -f DICT_DIR/kalmor/kalmor.txt` with a prompt of its own that less
prints once the screen above it is drawn.  Then each is sent its quit key
and waited for.  The runs alternate between the two, the order turned
round every round, so a change of load falls on all alike.

While a program shows its first screen, the files it has mapped are read
from /proc/PID/maps: the shared libraries are counted, and a KALMOR (not
one of the others) that maps a windowing or sound library fails the
bench (exit 1).  With --cold
those files (the program, its libraries, the dictionary's text and index)
are evicted from the page cache (posix_fadvise DONTNEED; only pages no
other process holds go) before every run, so each run reads them from
disk again.

Prints the load before and after, each run, the medians and their ratio.
"""
import argparse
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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from mapped_libraries import mapped_files, shared_libraries, window_libraries  # noqa: E402

DEADLINE_S = 10.0  # a run that shows nothing by then has failed
ROWS, COLUMNS = 30, 100
LESS_PROMPT = b"FIRSTxSCREENxDRAWN"  # no character less gives a meaning to in a prompt
BOX_CORNER = "\u255c".encode()  # the definition box's bottom-right corner
def child_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("LESS", None)
    env.pop("LESSOPEN", None)
    env["TERM"] = "xterm-256color"
    env["LC_ALL"] = "C.UTF-8"
    env["LESSHISTFILE"] = "-"  # less keeps no history file
    return env


def evict(paths):
    for path in paths:
        try:
            fd = os.open(path, os.O_RDONLY)
        except OSError:
            continue
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def one_run(argv, folder, done, quit_key):
    """Seconds from fork to the first screen, the files mapped then and
    the CPU seconds of the whole run (user and system, to its exit); the
    first is None when nothing was shown by the deadline."""
    env = child_env()
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
            os.chdir(folder)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    seen = b""
    shown = None
    files = []
    cpu = None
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
            seen += chunk
            if done(seen):
                shown = time.monotonic() - start
                break
        files = mapped_files(pid)
        os.write(fd, quit_key)
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            finished, _, usage = os.wait4(pid, os.WNOHANG)
            if finished:
                pid = 0
                cpu = usage.ru_utime + usage.ru_stime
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
    return shown, files, cpu


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--cold", action="store_true", help="evict the programs' files before each run")
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("folder")
    ap.add_argument("kalmor")
    ap.add_argument("other", nargs="*", help="other builds of kalmor, timed beside")
    args = ap.parse_args()
    kalmor = os.path.abspath(args.kalmor)
    folder = os.path.abspath(args.folder)
    text = os.path.join(folder, "kalmor", "kalmor.txt")
    less = None
    for d in os.environ.get("PATH", "/usr/bin").split(":"):
        if d and os.access(os.path.join(d, "less"), os.X_OK):
            less = os.path.join(d, "less")
            break
    if less is None:
        print("less is not installed")
        return 1
    kalmor_screen = lambda s: b"Quit" in s and BOX_CORNER in s  # noqa: E731
    programs = {"kalmor": ([kalmor], kalmor_screen, b"\x1b")}
    for i, other in enumerate(args.other):
        programs["other%d" % (i + 1)] = ([os.path.abspath(other)], kalmor_screen, b"\x1b")
    programs["less -f"] = ([less, "-f", "-Ps" + LESS_PROMPT.decode(), text], lambda s: LESS_PROMPT in s, b"q")
    for name, (argv, _, _) in programs.items():
        if name.startswith("other"):
            print("%s: %s" % (name, argv[0]))
    dictionary = [text, os.path.join(folder, "kalmor", "kalmor.idx")]
    times = {name: [] for name in programs}
    cpus = {name: [] for name in programs}
    files = {name: [] for name in programs}
    print("load before: %s; %d runs each%s, %dx%d pseudo-terminal"
          % (load(), args.runs, ", cold" if args.cold else "", COLUMNS, ROWS))
    # One run of each first, untimed: it tells which files each maps.
    for name, (argv, done, key) in programs.items():
        shown, files[name], _ = one_run(argv, folder, done, key)
        if shown is None:
            print("%s showed no first screen within %.0f s" % (name, DEADLINE_S))
            return 1
    for r in range(args.runs):
        order = list(programs) if r % 2 == 0 else list(programs)[::-1]
        for name in order:
            argv, done, key = programs[name]
            if args.cold:
                evict(files[name] + dictionary)
            shown, mapped, cpu = one_run(argv, folder, done, key)
            if shown is None or cpu is None:
                print("%s showed no first screen within %.0f s, or did not end" % (name, DEADLINE_S))
                return 1
            times[name].append(shown * 1000)
            cpus[name].append(cpu * 1000)
            for f in mapped:
                if f not in files[name]:
                    files[name].append(f)
    for name in programs:
        t = times[name]
        print("%-8s median %6.2f ms  min %6.2f  max %6.2f   (%s)"
              % (name, statistics.median(t), min(t), max(t), " ".join("%.1f" % x for x in t)))
    builds = [name for name in programs if name != "less -f"]
    for name in builds:
        ratio = statistics.median(times[name]) / statistics.median(times["less -f"])
        print("%s / less -f: %.2fx (medians; target at most 1.5x)" % (name, ratio))
    for name in programs:
        print("%-8s CPU of the whole run, median %.2f ms (user and system)" % (name, statistics.median(cpus[name])))
    for name in builds:
        print("%s / less -f, CPU: %.2fx" % (name, statistics.median(cpus[name]) / statistics.median(cpus["less -f"])))
    for name in programs:
        libs = shared_libraries(files[name])
        print("%s maps %d shared libraries: %s"
              % (name, len(libs), " ".join(sorted(os.path.basename(l) for l in libs))))
    print("load after: %s" % load())
    bad = window_libraries(files["kalmor"])
    if bad:
        print("FAIL: kalmor maps windowing or sound libraries in a terminal run: %s" % " ".join(bad))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
