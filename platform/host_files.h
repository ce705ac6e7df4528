// What the rest of platform/ needs from the file layer (file_*.cpp).
#pragma once

// Writes out the buffered bytes of every file open for writing, as the
// host system does for open handles when a program ends, and removes the
// temporary file of every replacement never installed (its target stays
// as it was).  The files stay open; a failed write is remembered for
// their close.
void plat_flush_all_files();

// For the fault handler (host_signals.cpp).  When addr lies in the mapping
// of a file open for reading, the pages from its page to the end of the
// mapping become zero pages, the file is marked so that its next read
// learns what it is now (shorter, or failed when it still holds the byte
// at addr), and true is returned; else false and nothing changes.
// Async-signal-safe (fstat(2) and mmap(2) are plain system calls here).
bool plat_files_take_fault(const void* addr);
