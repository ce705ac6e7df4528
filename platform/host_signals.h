// What the console needs from the signal handling (host_signals.cpp).
#pragma once

#include <csignal>

// From a signal handler: gives sig its default action again, unblocks it
// and raises it, so it takes its default course now (the program ends, or
// stops and later continues here).  Async-signal-safe.
void plat_raise_default(int sig);

// What plat_catch_signals changes, saved to be put back: an in-process run
// (headless_run) or a test catches the signals for its own span only.
struct signal_dispositions {
    struct sigaction old[8];
};
void save_signal_dispositions(signal_dispositions* d);
void restore_signal_dispositions(const signal_dispositions* d);
