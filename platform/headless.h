// The headless backend: a screen and a keyboard for tests and tools.
//
// Keys come from a script, the clock is fixed, console output is
// captured, and the video memory can be inspected or written out as a
// PBM image.  When the script is used up, input has ended: no key is
// waiting and plat_input_ended() is true.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

void headless_install();                                   // use this backend and reset it (and the faults):
                                                           // video memory zero, mode 3, no keys, clock 12:00:00
void headless_push_key(uint16_t key_code, int shift = 0);  // a key code as the viewer sees it
                                                           // (>= 255: an extended key, 0 then code-255);
                                                           // shift: the shift flags while it is read
void headless_push_text(const char* ascii);                // each byte as a key, no shift
void headless_push_idle(long polls);                       // this many empty polls before the next key
void headless_set_time(int hours, int minutes, int seconds);
long headless_empty_polls();            // empty polls so far
const std::string& headless_console();  // console bytes written so far (KS code)
void headless_clear_console();
int headless_console_clears();  // plat_console_clear calls so far

// Runs fn as a program runs after its start-up, the signals caught
// (plat_catch_signals) until it ends; returns the status it passed to
// plat_exit, or -1 when it returned normally.  The core keeps no destructors on its stack, so
// leaving it this way loses nothing.
int headless_run(void (*fn)());

int headless_write_pbm(const char* path);  // 640x200 P4 image of the video memory; 0 ok
