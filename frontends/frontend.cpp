// The viewer's choice of frontend.  Nothing here is configurable: the
// window is used when a display can be opened, else the terminal the
// program runs in; a program with neither says why and opens nothing.
//
// The window lives in a module of its own (KALMOR_WINDOW_MODULE), loaded
// only when there is a display, so that a run in the terminal maps none
// of SDL's libraries.  It is looked for in one place only: the folder of
// the program's own file as the kernel names it (/proc/self/exe, links
// followed), never the current directory or a search path from the
// environment.  A module that is missing or does not load leaves the
// terminal, as when the display cannot be opened.
#include "frontends/frontend.h"

#include "platform/backend.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef KALMOR_HAVE_SDL2
#include <dlfcn.h>
#endif
#include <unistd.h>

namespace {

int has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void say(char* why, size_t why_size, const char* text) {
    if (why && why_size > 0)
        std::snprintf(why, why_size, "%s", text);
}

#ifdef KALMOR_HAVE_SDL2
// Why the window module gave no backend, as the end of a sentence ("" when
// it loaded, or was not tried).
char module_trouble[PATH_MAX + 128];

// Writes the module's path, KALMOR_WINDOW_MODULE beside the program's own
// file, into path; -1 when that file cannot be named or the path does not
// fit.
int window_module_path(char* path, size_t size) {
    ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0)
        return -1;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || (size_t)(slash + 1 - path) + sizeof KALMOR_WINDOW_MODULE > size)
        return -1;
    std::memcpy(slash + 1, KALMOR_WINDOW_MODULE, sizeof KALMOR_WINDOW_MODULE);
    return 0;
}

// The window's backend from its module, or nullptr (module_trouble says
// why when the module is at fault).  A module once loaded stays: SDL and
// the libraries it opened are not made to unload in the middle of a run.
const plat_backend* window_backend() {
    module_trouble[0] = '\0';
    char path[PATH_MAX];
    if (window_module_path(path, sizeof path) != 0) {
        std::snprintf(module_trouble, sizeof module_trouble,
                      "the folder of its own file, where its window module lies, is not known");
        return nullptr;
    }
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::snprintf(module_trouble, sizeof module_trouble, "its window module did not load (%s)", dlerror());
        return nullptr;
    }
    using entry = const plat_backend* (*)();
    entry open = reinterpret_cast<entry>(dlsym(module, "sdl_window_backend"));
    if (!open) {
        std::snprintf(module_trouble, sizeof module_trouble, "%s is not its window module", path);
        return nullptr;
    }
    return open();
}
#endif

}  // namespace

int use_best_frontend(char* why, size_t why_size) {
    const plat_backend* b = nullptr;
#ifdef KALMOR_HAVE_SDL2
    // Without a display SDL would try the console framebuffer drivers,
    // which must never take over the terminal the program started in.
    if (has_display())
        b = window_backend();
#else
    (void)has_display;
#endif
    int terminals = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
#ifdef KALMOR_HAVE_NCURSESW
    if (!b && terminals)
        b = terminal_backend();
#endif
    if (b) {
        plat_use_backend(b);
        return 0;
    }
#if defined(KALMOR_HAVE_SDL2)
    char window[sizeof module_trouble + 64];
    if (module_trouble[0])
        std::snprintf(window, sizeof window, "%s", module_trouble);
    else
        std::snprintf(window, sizeof window, "there is no display for its window");
#endif
    char text[PATH_MAX + 512];
#if defined(KALMOR_HAVE_SDL2) && defined(KALMOR_HAVE_NCURSESW)
    if (terminals)
        std::snprintf(text, sizeof text, "kalmor cannot start: %s and the terminal type is not known to terminfo.",
                      window);
    else
        std::snprintf(text, sizeof text,
                      "kalmor cannot start: %s and standard input and output are not both a terminal.", window);
#elif defined(KALMOR_HAVE_SDL2)
    (void)terminals;
    std::snprintf(text, sizeof text, "kalmor cannot start: %s (this build has no terminal screen).", window);
#elif defined(KALMOR_HAVE_NCURSESW)
    if (terminals)
        std::snprintf(text, sizeof text,
                      "kalmor cannot start: the terminal type is not known to terminfo (this build has no window).");
    else
        std::snprintf(text, sizeof text,
                      "kalmor cannot start: standard input and output must be a terminal (this build has no window).");
#else
    (void)terminals;
    std::snprintf(text, sizeof text, "kalmor cannot start: it was built without a window or a terminal screen.");
#endif
    say(why, why_size, text);
    return -1;
}
