// What the console, the terminal frontend and the file layer's change
// notices need from the signal handling (host_signals.cpp).
#pragma once

#include <csignal>

// From a signal handler: gives sig its default action again, unblocks it
// and raises it, so it takes its default course now (the program ends, or
// stops and later continues here).  Async-signal-safe.
void plat_raise_default(int sig);

// Registers an async-signal-safe function that takes the terminal again
// when the program continues after a stop (SIGTSTP, SIGSTOP); the same
// function twice is registered once.
void plat_on_continue(void (*again)());
// Returns 1 once after the program continued from a stop (and clears
// that), else 0: a screen that was left or written over is to be drawn
// again whole.
int plat_take_continued();

// What plat_catch_signals changes, saved to be put back: an in-process run
// (headless_run) or a test catches the signals for its own span only.
struct signal_dispositions {
    struct sigaction old[32];  // one for each signal of the table, with room to spare
};
void save_signal_dispositions(signal_dispositions* d);
void restore_signal_dispositions(const signal_dispositions* d);

// The signal by which the file layer's change notices come
// (file_notices.cpp), caught by on_notice with SA_RESTART and unblocked in
// the calling thread, which the notices are sent to.  Installed on the
// first call and kept for the rest of the run, whatever a test or an
// in-process run puts back (save_signal_dispositions does not touch it):
// the default of a real-time signal ends the program, and a notice may
// come whenever a descriptor for it is set up.  Returns the signal, or 0
// with nothing changed when the host has no such signal or something else
// in the process already has it (a handler of its own, or ignored).
int plat_catch_notice_signal(void (*on_notice)(int, siginfo_t*, void*));
// The signal the notices take when it is free; 0 on a host without one.
int plat_notice_signal();
// Holds the notice signal in the calling thread (hold nonzero) or lets it
// come again (0), when it was caught: a notice that came meanwhile is
// taken as the signal is let through, before the call returns.  For a
// reader of keys that takes a wait cut short by a signal as the end of an
// escape sequence.  Nothing before the notices were set up.
void plat_hold_notice_signal(int hold);
