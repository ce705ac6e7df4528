// Chooses and installs the viewer's frontend: the SDL2 window when it was
// built, its module loads and a display is there, else the terminal when
// standard input and output are terminals.
#pragma once
#include <cstddef>

#include "platform/backend.h"

// Returns 0 with the frontend installed (plat_use_backend), or -1 with
// why (a sentence for the user) written into why, nothing opened and the
// console still in use.
int use_best_frontend(char* why, size_t why_size);

// The two frontends, for the chooser above.  Each returns its backend
// ready to install, or nullptr (with nothing left open) when it cannot
// run here; they exist only when built in (KALMOR_HAVE_SDL2,
// KALMOR_HAVE_NCURSESW).  The window's is the one entry point of the
// window module (KALMOR_WINDOW_MODULE), looked up there by this name.
extern "C" const plat_backend* sdl_window_backend();  // needs a display that SDL can open
const plat_backend* terminal_backend();               // needs a known terminal type

// The key codes (platform/key_codes.h) the frontends make of the keys
// they get (0: the key gives the viewer nothing), for tests.  Both change
// nothing.
// SDL: an SDL_Scancode and its SDL_Keymod.
int sdl_key_code(int scancode, int modifiers);
// ncurses: a get_wch result (is_key: KEY_CODE_YES, a KEY_ constant in
// value; else a character); *shift gets the shift flags the key reports.
int terminal_key_code(int is_key, unsigned value, int* shift);
