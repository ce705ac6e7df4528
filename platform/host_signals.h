// What the file layer needs from the signal handling (host_signals.cpp).
#pragma once

// Installs the handler that turns a fault on a file mapping into zero
// pages (plat_files_take_fault), once; a bus error anywhere else ends the
// program as plat_catch_signals says.  Changes no other signal.
void plat_catch_bus_faults();
