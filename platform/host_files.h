// What the rest of platform/ needs from the file layer (host_files.cpp).
#pragma once

// Writes out the buffered bytes of every file open for writing, as the
// host system does for open handles when a program ends.  The files stay
// open; a failed write is remembered for their close.
void plat_flush_all_files();
