// screenshot: runs the viewer on the headless screen with scripted keys in
// the current folder (which holds kalmor/kalmor.txt and kalmor.idx) and
// writes the last graphics screen as a 640x200 PBM image.
//
//   screenshot OUT.pbm KEY...
//
// Each KEY is a key name (Enter, Esc, F1..F10, Up, Down, Left, Right,
// Home, End, Backspace) or literal text typed key by key.  The clock
// shows 12:00:00 and the status line is drawn as it would be after a
// second of waiting.  Esc is pressed after the last key.
#include <cstdio>
#include <cstring>

#include "platform/headless.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

namespace {

struct named_key {
    const char* name;
    uint16_t code;
};

const named_key key_names[] = {
    {"Enter", KC_ENTER},
    {"Esc", KC_ESC},
    {"Backspace", KC_BACKSPACE},
    {"F1", KC_F1},
    {"F2", KC_F2},
    {"F3", KC_F3},
    {"F4", KC_F4},
    {"F5", KC_F5},
    {"F6", KC_F6},
    {"F7", KC_F7},
    {"F8", KC_F8},
    {"F9", KC_F9},
    {"F10", KC_F10},
    {"Home", KC_HOME},
    {"Up", KC_UP},
    {"Left", KC_LEFT},
    {"Right", KC_RIGHT},
    {"End", KC_END},
    {"Down", KC_DOWN},
};

// Enough empty polls for the status line to be drawn once.
const long STATUS_POLLS = 250;

void run() { kalmor_main(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot OUT.pbm KEY...\n");
        return 2;
    }
    headless_install();
    headless_push_idle(STATUS_POLLS);
    for (int i = 2; i < argc; ++i) {
        bool named = false;
        for (const named_key& k : key_names)
            if (std::strcmp(argv[i], k.name) == 0) {
                headless_push_key(k.code);
                named = true;
            }
        if (!named) headless_push_text(argv[i]);
    }
    headless_push_idle(STATUS_POLLS);
    headless_push_key(KC_ESC);
    const int status = headless_run(run);
    if (status != 0) {
        std::fwrite(headless_console().data(), 1, headless_console().size(), stderr);
        std::fprintf(stderr, "screenshot: the viewer ended with status %d\n", status);
        return 1;
    }
    if (headless_write_pbm(argv[1]) != 0) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
