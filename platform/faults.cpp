// The fault countdowns: arming, firing and the breakpoint function.
#include "platform/faults.h"
#include "platform/test_hooks.h"

fault_record plat_faults = {};

// Nothing to do: this function exists to be broken on.  It is kept out
// of line, and the empty asm statement keeps the compiler from dropping
// the calls, so a breakpoint here stops at every fault in any build.
__attribute__((noinline)) void plat_fault_fired() { asm volatile(""); }

bool fault_count_call(long* calls, long* fail_at) {
    ++*calls;
    if (*fail_at == 0 || *calls != *fail_at) return false;
    *fail_at = 0;
    plat_fault_fired();
    return true;
}

long fault_read_allowance(long want) {
    if (!plat_faults.read_limited || plat_faults.read_budget >= want) return want;
    plat_fault_fired();
    return plat_faults.read_budget;
}

void fault_spend_reads(long n) {
    if (plat_faults.read_limited) plat_faults.read_budget -= n;
}

static long arm(long calls, long n) { return n > 0 ? calls + n : 0; }

void plat_fail_alloc_at(long n) { plat_faults.alloc_fail_at = arm(plat_faults.alloc_calls, n); }
void plat_fail_write_at(long n) { plat_faults.write_fail_at = arm(plat_faults.write_calls, n); }
void plat_fail_close_at(long n) { plat_faults.close_fail_at = arm(plat_faults.close_calls, n); }

void plat_fail_read_after(long n) {
    plat_faults.read_limited = n > 0;
    plat_faults.read_budget = n > 0 ? n : 0;
}

long plat_alloc_calls() { return plat_faults.alloc_calls; }

void plat_reset_faults() { plat_faults = fault_record{}; }
