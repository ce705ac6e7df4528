// The device half of the host seam: what a frontend (the console, the
// SDL2 window, the ncursesw terminal, the headless test screen) provides.
//
// A field left empty (nullptr) means "the console does it": the text
// console's own function is called instead.  A frontend therefore sets
// only what it does itself.  Frontends adapt to the core, never the
// reverse; the core sees only platform/platform.h.
#pragma once

#include <cstddef>

struct plat_backend {
    const char* name;
    void (*set_video_mode)(int mode);  // called after the buffer is cleared for mode 6
    // Nonzero while the frontend reads the keyboard itself.  While it
    // returns 0 (in text mode, say), the five keyboard fields below are
    // not called and the console's keyboard is used; empty: always its own.
    int (*takes_keys)();
    int (*key_waiting)();
    int (*read_key_byte)();
    int (*shift_flags)();
    int (*input_ended)();
    void (*idle)();
    void (*time_of_day)(int* h, int* m, int* s);
    void (*console_write)(const char* bytes, size_t n);
    void (*console_clear)();
    // Gives the terminal or window back to normal before the process ends.
    // The console's own is called after it in any case (set or empty), so
    // that the terminal's settings always come back.
    void (*before_exit)(int status);
    // plat_idle_polls for this device (polls >= 1); empty: one poll at a
    // time through idle.  Not the console's: it has no such wait.
    int (*idle_polls)(int polls);
};

// For frontends whose wait sleeps in the kernel: calls wait(ms) for the
// time of `polls` polls and returns the polls that passed, counted from
// the time it took (a poll begun counts whole), 1 to polls.  wait must
// bring the screen up to date and return early when input arrives or
// ends or a signal comes.
int plat_timed_idle_polls(void (*wait)(int ms), int polls);

// Installs b as the backend (nullptr: the console); the console backend
// is in use until this is called.  Changes nothing else.
void plat_use_backend(const plat_backend* b);

// Returns the backend in use; changes nothing.
const plat_backend* plat_current_backend();

// Returns the stdout/stdin text console (kalmidx, the viewer's text
// mode), every field set; changes nothing.
const plat_backend* plat_console_backend();
