// The fault points, and the countdowns of platform/test_hooks.h that wrap
// them.  Nothing here runs unless a test arms a fault or resets them.
#include "platform/faults.h"
#include "platform/test_hooks.h"

fault_points_rec fault_points = {alloc_block, mapped_read_byte, mapped_read, mapped_read4,
                                 mapped_read_view, mapped_file_bytes, buffered_write, close_file,
                                 install_replacement};

namespace {

// One record for every injected fault.  A countdown is armed as an
// absolute call number ("the call that makes calls equal fail_at
// fails"), so arming it in the middle of a run counts from that moment;
// fail_at 0 is disarmed.
struct fault_record {
    long alloc_calls;  // plat_alloc calls since the last reset
    long alloc_fail_at;
    bool read_limited;  // a read limit is armed ...
    long read_budget;   // ... and this many bytes may still be read ...
    long read_armed;    // ... of the budget it was armed with
    long write_calls;   // plat_write calls since the last reset
    long write_fail_at;
    long close_calls;  // plat_close and plat_install calls since the last reset
    long close_fail_at;
};
fault_record faults = {};

// Counts one call on *calls; returns true (and disarms *fail_at, and
// calls plat_fault_fired) when this is the call armed to fail.
bool count_call(long* calls, long* fail_at) {
    ++*calls;
    if (*fail_at == 0 || *calls != *fail_at) return false;
    *fail_at = 0;
    plat_fault_fired();
    return true;
}

long arm(long calls, long n) { return n > 0 ? calls + n : 0; }

void* counted_alloc(size_t n) {
    if (count_call(&faults.alloc_calls, &faults.alloc_fail_at)) return nullptr;
    return alloc_block(n);
}

int counted_write(plat_file f, const void* buf, size_t n) {
    if (count_call(&faults.write_calls, &faults.write_fail_at)) fail_writes(f);
    return buffered_write(f, buf, n);
}

int counted_close(plat_file f) {
    if (!counts_as_close(f, false)) return close_file(f);
    const bool fail = count_call(&faults.close_calls, &faults.close_fail_at);
    const int r = close_file(f);
    return fail ? -1 : r;
}

int counted_install(plat_file f) {
    if (!counts_as_close(f, true)) return install_replacement(f);
    if (count_call(&faults.close_calls, &faults.close_fail_at)) {
        plat_discard(f);
        return -1;
    }
    return install_replacement(f);
}

// The read limit: how many of want bytes may still be read, the fault
// fired when that is fewer.
size_t allowed(size_t want) {
    if (faults.read_budget >= (long)want) return want;
    plat_fault_fired();
    return (size_t)faults.read_budget;
}

int limited_read_byte(plat_file f) {
    if (allowed(1) < 1) return -1;
    const int b = mapped_read_byte(f);
    if (b >= 0) faults.read_budget--;
    return b;
}

size_t limited_read(plat_file f, void* buf, size_t n) {
    const size_t got = mapped_read(f, buf, allowed(n));
    faults.read_budget -= (long)got;
    return got;
}

int limited_read4(plat_file f, unsigned char out[4]) {
    if (allowed(4) < 4) return -1;
    const int r = mapped_read4(f, out);
    if (r == 0) faults.read_budget -= 4;
    return r;
}

size_t limited_read_view(plat_file f, const unsigned char** data, size_t max) {
    const size_t n = allowed(max);
    const size_t got = n ? mapped_read_view(f, data, n) : 0;
    faults.read_budget -= (long)got;
    return got;
}

// While a read limit is armed, no file is held in memory: its readers go
// through the calls that count the bytes.
const unsigned char* no_file_bytes(plat_file, int64_t*) { return nullptr; }

}  // namespace

// Nothing to do: this function exists to be broken on.  It is kept out
// of line, and the empty asm statement keeps the compiler from dropping
// the calls, so a breakpoint here stops at every fault in any build.
__attribute__((noinline)) void plat_fault_fired() { asm volatile(""); }

// Arming puts the counting entries in place, if no reset did before.
void plat_fail_alloc_at(long n) {
    fault_points.alloc = counted_alloc;
    faults.alloc_fail_at = arm(faults.alloc_calls, n);
}
void plat_fail_write_at(long n) {
    fault_points.write = counted_write;
    faults.write_fail_at = arm(faults.write_calls, n);
}
void plat_fail_close_at(long n) {
    fault_points.close = counted_close;
    fault_points.install = counted_install;
    faults.close_fail_at = arm(faults.close_calls, n);
}

void plat_fail_read_after(long n) {
    faults.read_limited = n > 0;
    faults.read_budget = n > 0 ? n : 0;
    faults.read_armed = faults.read_budget;
    fault_points.read_byte = n > 0 ? limited_read_byte : mapped_read_byte;
    fault_points.read = n > 0 ? limited_read : mapped_read;
    fault_points.read4 = n > 0 ? limited_read4 : mapped_read4;
    fault_points.read_view = n > 0 ? limited_read_view : mapped_read_view;
    fault_points.file_bytes = n > 0 ? no_file_bytes : mapped_file_bytes;
}

long plat_alloc_calls() { return faults.alloc_calls; }

long plat_bytes_read() { return faults.read_limited ? faults.read_armed - faults.read_budget : 0; }

// The counting entries stay in place from the first reset on: the calls
// are counted from there, whether or not a fault is armed.
void plat_reset_faults() {
    faults = fault_record{};
    plat_fail_read_after(0);
    fault_points.alloc = counted_alloc;
    fault_points.write = counted_write;
    fault_points.close = counted_close;
    fault_points.install = counted_install;
}
