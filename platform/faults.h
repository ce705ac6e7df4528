// The fault countdowns of the host seam, shared by the memory and file
// halves of platform/ and by nothing outside it.  Tests arm them through
// platform/test_hooks.h.
#pragma once

// One record for every injected fault.  A countdown is armed as an
// absolute call number ("the call that makes calls equal fail_at
// fails"), so arming it in the middle of a run counts from that moment;
// fail_at 0 is disarmed.  plat_reset_faults sets every field to zero.
struct fault_record {
    long alloc_calls;  // plat_alloc calls since the last reset
    long alloc_fail_at;
    bool read_limited;  // a read limit is armed ...
    long read_budget;   // ... and this many bytes may still be read
    long write_calls;   // plat_write calls since the last reset
    long write_fail_at;
    long close_calls;  // plat_close calls since the last reset
    long close_fail_at;
};
extern fault_record plat_faults;

// Counts one call on *calls; returns true (and disarms *fail_at, and
// calls plat_fault_fired) when this is the call armed to fail.
bool fault_count_call(long* calls, long* fail_at);

// Returns how many of want bytes a read may still deliver (all of them
// when no read limit is armed); calls plat_fault_fired when the limit
// cuts the read short.  Changes no count.
long fault_read_allowance(long want);

// Takes n delivered bytes off the read budget when a limit is armed.
void fault_spend_reads(long n);
