#!/usr/bin/env python3
"""Start-up to the window of one or more builds of kalmor, side by side.

    window_start.py [--runs N] DICT_DIR KALMOR...

Starts a private Xvfb, then runs each KALMOR in turn (the order turned
round every round) in DICT_DIR on that display, and times from just
before the fork to the moment its window is mapped (a MapNotify on the
root window, watched through libX11; nothing else maps windows on that
display), then closes it with Esc.  Prints the load before and after,
each run, the medians, and each build's median over the first's.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

DEADLINE_S = 10.0
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("pad", ctypes.c_long * 24)]


def open_xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    return x


def start_xvfb(work):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                            pass_fds=[w], stderr=subprocess.DEVNULL, cwd=work)
    os.close(w)
    number = b""
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end and not number.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], 0.1)
        if ready:
            chunk = os.read(r, 64)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if not number.strip():
        xvfb.kill()
        return None, None
    return xvfb, ":" + number.decode().strip()


def one_run(x, dpy, display, kalmor, folder, work):
    env = dict(os.environ)
    env["DISPLAY"] = display
    env.pop("WAYLAND_DISPLAY", None)
    env["HOME"] = work
    fd = x.XConnectionNumber(dpy)
    event = XEvent()
    while x.XPending(dpy):
        x.XNextEvent(dpy, ctypes.byref(event))
    start = time.monotonic()
    child = subprocess.Popen([kalmor], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = None
    while shown is None and time.monotonic() - start < DEADLINE_S:
        while x.XPending(dpy):
            x.XNextEvent(dpy, ctypes.byref(event))
            if event.type == MAP_NOTIFY:
                shown = time.monotonic() - start
                break
        if shown is None:
            select.select([fd], [], [], 0.01)
    child.send_signal(signal.SIGTERM)  # the window turns it into Esc
    try:
        child.wait(5)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    return shown


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=21)
    ap.add_argument("folder")
    ap.add_argument("kalmor", nargs="+")
    args = ap.parse_args()
    builds = [os.path.abspath(k) for k in args.kalmor]
    folder = os.path.abspath(args.folder)
    with tempfile.TemporaryDirectory() as work:
        xvfb, display = start_xvfb(work)
        if xvfb is None:
            print("Xvfb did not start")
            return 1
        try:
            x = open_xlib()
            dpy = x.XOpenDisplay(display.encode())
            if not dpy:
                print("cannot open display %s" % display)
                return 1
            x.XSelectInput(dpy, x.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
            x.XFlush(dpy)
            print("load before: %s; %d runs each on Xvfb %s" % (load(), args.runs, display))
            times = {b: [] for b in builds}
            for b in builds:  # one untimed run each
                if one_run(x, dpy, display, b, folder, work) is None:
                    print("%s opened no window within %.0f s" % (b, DEADLINE_S))
                    return 1
            for r in range(args.runs):
                for b in (builds if r % 2 == 0 else builds[::-1]):
                    t = one_run(x, dpy, display, b, folder, work)
                    if t is None:
                        print("%s opened no window within %.0f s" % (b, DEADLINE_S))
                        return 1
                    times[b].append(t * 1000)
        finally:
            xvfb.terminate()
            xvfb.wait()
    first = statistics.median(times[builds[0]])
    for b in builds:
        t = times[b]
        print("%s\n    window mapped: median %.2f ms  min %.2f  max %.2f  (%.2fx the first)\n    (%s)"
              % (b, statistics.median(t), min(t), max(t), statistics.median(t) / first,
                 " ".join("%.1f" % v for v in t)))
    print("load after: %s" % load())
    return 0


if __name__ == "__main__":
    sys.exit(main())
