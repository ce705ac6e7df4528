// Hooks for tests and benchmarks: injected faults, call counters, the
// guard around the video buffer and the path mapping.  The programs never
// call these; a test that does gets the host seam of platform/platform.h
// with faults it chose.
#pragma once

#include <cstddef>

// ------------------------------------------------------ fault injection
// Each countdown starts from the call that arms it; 0 disarms.  A fault
// fires once, then the countdown is disarmed.
void plat_fail_alloc_at(long n);    // the nth plat_alloc from now returns nullptr
void plat_fail_read_after(long n);  // after n more bytes read, every file reads as ended
void plat_fail_write_at(long n);    // the nth plat_write from now fails
void plat_fail_close_at(long n);    // the nth plat_close from now reports failure
long plat_alloc_calls();            // returns the plat_alloc calls since the last plat_reset_faults
void plat_reset_faults();           // disarms every countdown and zeroes the call counters

// Called each time an injected fault fires (an allocation, a write or a
// close that fails, a read cut short by the read limit); it does nothing.
// Set a breakpoint here to stop at the moment a test's fault happens.
void plat_fault_fired();

// ---------------------------------------------------------- counters
// Returns the host system calls the file layer has made since the program
// started (for benchmarks); changes nothing.
long plat_file_syscalls();

// --------------------------------------------------------------- video
// Returns nonzero when the guard bytes on both sides of the video buffer
// hold their pattern, so no write has strayed past either end; changes
// nothing.
int plat_video_guard_intact();

// --------------------------------------------------------------- files
// Resolves a DOS path to the host path that plat_open_read/plat_create
// use; writes a NUL-terminated path into out and changes nothing else.
// Returns 0, or -1 when the path is malformed or does not fit.
int plat_resolve_path(const char* dos_path, int creating, char* out, size_t out_size);
