#!/usr/bin/env python3
"""The window as a module: kalmor itself needs no SDL, its module does,
and a run without a window draws in the terminal whatever became of the
module.

    window_module_test.py KALMOR MODULE READELF SOURCE_DIR WORK_DIR

KALMOR and MODULE are the built program and its window module (beside
it); READELF reads their NEEDED entries without running them.  Each run
starts kalmor on a pseudo-terminal in a small dictionary's folder, waits
for the first screen, reads /proc/PID/maps, sends Esc and waits for the
end.  Exits 0 when every check passed, 1 when one failed.
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from mapped_libraries import mapped_files, window_libraries  # noqa: E402

DEADLINE_S = 30.0  # for each wait: a first screen, an end
BOX_CORNER = "\u255c".encode()  # the definition box's last corner: the first screen is all there
# A display that no server answers: a socket path that does not exist.
NO_SERVER = "unix:424242"

failures = []


def fail(what):
    print("FAIL: " + what)
    failures.append(what)


def needed(readelf, path):
    out = subprocess.run([readelf, "-d", path], capture_output=True, text=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def environment(work, display):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if display:
        env["DISPLAY"] = display
    for name in ("home", "tmp", "runtime"):
        os.makedirs(os.path.join(work, name), mode=0o700, exist_ok=True)
    env.update(HOME=os.path.join(work, "home"), TMPDIR=os.path.join(work, "tmp"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), TERM="xterm", LC_ALL="C.UTF-8")
    lsan = "suppressions=%s:print_suppressions=0" % os.path.join(HERE, "lsan_suppressions.txt")
    env["LSAN_OPTIONS"] = env["LSAN_OPTIONS"] + ":" + lsan if env.get("LSAN_OPTIONS") else lsan
    return env


def terminal_run(kalmor, folder, env):
    """Runs kalmor on a pseudo-terminal: (first screen shown, files mapped
    then, exit status or None when it did not end)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(folder)
            os.execve(kalmor, [kalmor], env)
        finally:
            os._exit(127)
    seen, shown, files, status = b"", False, [], None
    try:
        end = time.monotonic() + DEADLINE_S
        while not shown and time.monotonic() < end:
            ready, _, _ = select.select([fd], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
            shown = b"Quit" in seen and BOX_CORNER in seen
        files = mapped_files(pid)
        os.write(fd, b"\x1b")
        end = time.monotonic() + DEADLINE_S
        while time.monotonic() < end:
            done, code = os.waitpid(pid, os.WNOHANG)
            if done:
                pid, status = 0, os.waitstatus_to_exitcode(code)
                break
            ready, _, _ = select.select([fd], [], [], 0.1)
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
    return shown, files, status


def main():
    kalmor, module, readelf, src, work = sys.argv[1:6]
    kalmor, module = os.path.abspath(kalmor), os.path.abspath(module)
    os.makedirs(os.path.dirname(os.path.abspath(work)), exist_ok=True)
    work = tempfile.mkdtemp(prefix=os.path.basename(work) + ".", dir=os.path.dirname(os.path.abspath(work)))
    folder = os.path.join(work, "dict")
    os.mkdir(folder)
    subprocess.run([sys.executable, os.path.join(src, "make_fixture.py"), folder], check=True)
    name = os.path.basename(module)

    # The program names no windowing or sound library; its module names SDL.
    program_needs = needed(readelf, kalmor)
    if not program_needs:
        fail("%s -d %s shows no NEEDED entries" % (readelf, kalmor))
    bad = window_libraries(program_needs)
    if bad:
        fail("kalmor needs %s" % " ".join(bad))
    if not any(n.startswith("libSDL2") for n in needed(readelf, module)):
        fail("the module %s does not need SDL2: %s" % (name, " ".join(needed(readelf, module))))
    if os.path.dirname(module) != os.path.dirname(kalmor):
        fail("the module %s is not beside kalmor" % module)

    # A copy of the program in a folder of its own has no module beside
    # it; beside another copy lies a file of that name that is no module.
    lone = os.path.join(work, "lone")
    os.mkdir(lone)
    shutil.copy2(kalmor, os.path.join(lone, "kalmor"))
    broken = os.path.join(work, "broken")
    os.mkdir(broken)
    shutil.copy2(kalmor, os.path.join(broken, "kalmor"))
    with open(os.path.join(broken, name), "w") as f:
        f.write("not a module\n")

    # (what, program, display, the module must be mapped)
    runs = [
        ("no display", kalmor, None, False),
        ("a display no server answers", kalmor, NO_SERVER, True),
        ("no module beside the program", os.path.join(lone, "kalmor"), NO_SERVER, False),
        ("a file of the module's name that is no module", os.path.join(broken, "kalmor"), NO_SERVER, False),
    ]
    for what, program, display, module_mapped in runs:
        shown, files, status = terminal_run(program, folder, environment(work, display))
        if not shown:
            fail("%s: no first screen in the terminal" % what)
        if status != 0:
            fail("%s: status %s after Esc" % (what, status))
        mapped = any(os.path.basename(f) == name for f in files)
        if mapped != module_mapped:
            fail("%s: the module is %smapped" % (what, "" if mapped else "not "))
        if not module_mapped and window_libraries(files):
            fail("%s: a terminal run maps %s" % (what, " ".join(window_libraries(files))))

    # Neither a window nor a terminal: the message names the module's
    # trouble, and nothing starts.
    for what, program, says in [
        ("no module beside the program", os.path.join(lone, "kalmor"), os.path.join(lone, name)),
        ("a file of the module's name that is no module", os.path.join(broken, "kalmor"), os.path.join(broken, name)),
    ]:
        run = subprocess.run([program], cwd=folder, env=environment(work, NO_SERVER), stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=DEADLINE_S)
        err = run.stderr.strip()
        if run.returncode != 1 or "window module did not load" not in err or says not in err:
            fail("%s, no terminal: status %d, said '%s'" % (what, run.returncode, err))
    # The module there, no server: the display is what is missing.
    run = subprocess.run([kalmor], cwd=folder, env=environment(work, NO_SERVER), stdin=subprocess.DEVNULL,
                         capture_output=True, text=True, timeout=DEADLINE_S)
    if run.returncode != 1 or "there is no display for its window" not in run.stderr:
        fail("a display no server answers, no terminal: status %d, said '%s'" % (run.returncode, run.stderr.strip()))

    if failures:
        print("%d check(s) failed; the run's files are kept in %s" % (len(failures), work))
        return 1
    shutil.rmtree(work)
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
