// Hooks for tests and benchmarks: injected faults, the allocation
// counter and the guard around the video buffer.  The programs never call
// these; a test that does gets the host seam of platform/platform.h with
// faults it chose.  The host calls of the file layer are counted or made
// to fail through their own table (platform/host_calls.h).
#pragma once

#include <cstddef>

// ------------------------------------------------------ fault injection
// Each countdown starts from the call that arms it; 0 disarms.  A fault
// fires once, then the countdown is disarmed.  The hooks wrap the calls
// they count at their fault points (platform/faults.h); a program that
// never calls them runs the calls as they are, with no look for a fault.
void plat_fail_alloc_at(long n);    // the nth plat_alloc from now returns nullptr
void plat_fail_read_after(long n);  // after n more bytes read, every file reads as ended
long plat_bytes_read();             // the bytes read since the read limit was armed (0: none armed)
void plat_fail_write_at(long n);    // the nth plat_write from now fails
void plat_fail_close_at(long n);    // the nth plat_close from now reports failure
long plat_alloc_calls();            // returns the plat_alloc calls since the last plat_reset_faults
void plat_reset_faults();           // disarms every countdown and zeroes the call counters

// Gives up the host's change notices of the files (plat_file_may_have_changed):
// their descriptor is closed, its watches with it, and each open file sets
// them up again when next asked, through the host calls as they are then.
// The notice signal stays caught.
void plat_reset_notices();

// Called each time an injected fault fires (an allocation, a write or a
// close that fails, a read cut short by the read limit); it does nothing.
// Set a breakpoint here to stop at the moment a test's fault happens.
void plat_fault_fired();

// --------------------------------------------------------------- video
// Returns nonzero when the guard bytes on both sides of the video buffer
// hold their pattern, so no write has strayed past either end; changes
// nothing.
int plat_video_guard_intact();
