"""What a running process has mapped, and which of those files are the
libraries of a windowing system or a sound server (shared by the window
module's test and the start-up bench)."""
import os
import re

# SDL and what it brings: X11 and xcb, Wayland and its decorations, the
# keyboard tables, GL and the kernel's graphics, the sound servers and
# D-Bus, their usual way in.
WINDOW_LIBRARY = re.compile(
    r"^lib(SDL|X11|X[a-z]|xcb|xkb|wayland|decor|GL|EGL|gbm|drm|vulkan|"
    r"pulse|asound|sndio|pipewire|jack|dbus)[^/]*\.so", re.I)


def mapped_files(pid):
    """The files process pid has mapped, each once, in the order of the
    map (empty when it is gone)."""
    files = []
    try:
        with open("/proc/%d/maps" % pid) as f:
            for line in f:
                parts = line.split(None, 5)
                if len(parts) == 6 and parts[5].startswith("/"):
                    path = parts[5].strip()
                    if path not in files:
                        files.append(path)
    except OSError:
        pass
    return files


def shared_libraries(files):
    return [f for f in files if ".so" in os.path.basename(f)]


def window_libraries(files):
    """The names of the windowing and sound libraries among files."""
    return [os.path.basename(f) for f in shared_libraries(files) if WINDOW_LIBRARY.search(os.path.basename(f))]
