// What the console needs from the signal handling (host_signals.cpp).
#pragma once

// From a signal handler: gives sig its default action again, unblocks it
// and raises it, so it takes its default course now (the program ends, or
// stops and later continues here).  Async-signal-safe.
void plat_raise_default(int sig);
