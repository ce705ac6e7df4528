// The viewer's entry: start-up, the command loop and shut-down.
#pragma once
#include <cstdint>

struct viewer_rec {
    char search_word[80];        // edited on row 1, at most 50 bytes
    int16_t current_page;        // definition page on the screen
    int16_t last_search_result;  // 0 found, -1 nearest
    int running;                 // set until Esc
};

extern viewer_rec viewer;
// Puts every global record of the viewer back to its start value: gives
// back the dictionary files a run still holds, resets the settings, the
// lookup record, the text state, the automaton and the history (slots
// released), and installs the status-line redraw as read_key's idle
// redraw.  For tests, between runs.
void reset_viewer();

// Runs the whole viewer on the installed backend: start-up (configuration,
// dictionary files, graphics mode, title line, history, definition box),
// the command loop until Esc, then shut-down back to text mode with the
// exit line, ending through plat_exit(0).  A missing file or memory ends
// it through fatal_error instead.
[[noreturn]] void kalmor_main();
