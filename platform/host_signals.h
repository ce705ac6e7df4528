// What the file layer and the console need from the signal handling (host_signals.cpp).
#pragma once

// Installs the handler that turns a fault on a file mapping into zero
// pages (plat_files_take_fault), once; a bus error anywhere else ends the
// program as plat_catch_signals says.  Changes no other signal.
void plat_catch_bus_faults();
// From a signal handler: gives sig its default action again, unblocks it
// and raises it, so it takes its default course now (the program ends, or
// stops and later continues here).  Async-signal-safe.
void plat_raise_default(int sig);
