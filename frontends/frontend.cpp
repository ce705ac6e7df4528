// The viewer's choice of frontend.  Nothing here is configurable: the
// window is used when a display can be opened, else the terminal the
// program runs in; a program with neither says why and opens nothing.
#include "frontends/frontend.h"

#include "platform/backend.h"

#include <cstdio>
#include <cstdlib>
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

}  // namespace

int use_best_frontend(char* why, size_t why_size) {
    const plat_backend* b = nullptr;
#ifdef KALMOR_HAVE_SDL2
    // Without a display SDL would try the console framebuffer drivers,
    // which must never take over the terminal the program started in.
    if (has_display())
        b = sdl_window_backend();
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
#if defined(KALMOR_HAVE_SDL2) && defined(KALMOR_HAVE_NCURSESW)
    if (terminals)
        say(why, why_size, "kalmor cannot start: there is no display for its window "
                           "and the terminal type is not known to terminfo.");
    else
        say(why, why_size, "kalmor cannot start: there is no display for its window "
                           "and standard input and output are not both a terminal.");
#elif defined(KALMOR_HAVE_SDL2)
    say(why, why_size, "kalmor cannot start: there is no display for its window "
                       "(this build has no terminal screen).");
#elif defined(KALMOR_HAVE_NCURSESW)
    if (terminals)
        say(why, why_size, "kalmor cannot start: the terminal type is not known to terminfo "
                           "(this build has no window).");
    else
        say(why, why_size, "kalmor cannot start: standard input and output must be a terminal "
                           "(this build has no window).");
#else
    (void)terminals;
    say(why, why_size, "kalmor cannot start: it was built without a window or a terminal screen.");
#endif
    return -1;
}
