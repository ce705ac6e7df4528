// The viewer's entry: start-up, the command loop and shut-down.
#pragma once
#include <cstdint>

struct viewer_rec {
    char search_word[80];          // edited on row 1, at most 50 bytes
    int16_t current_page;          // definition page on the screen
    int16_t last_search_result;    // 0 found, -1 nearest
    int running;                   // set until Esc
};

extern viewer_rec viewer;
void reset_viewer();               // every global record of the viewer back to its start value

[[noreturn]] void kalmor_main();   // runs the whole viewer on the installed backend
