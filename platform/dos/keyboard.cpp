// The keyboard, the idle wait and the clock of the host seam on DOS.
//
// Keys come from the BIOS (INT 16h): an extended key as 0 and then its
// scan code, and with each key the Shift keys held then (the BIOS shift
// flags; Caps Lock is not Shift).  Ctrl+C and Ctrl+Break are the stop
// request: from then on a key is always waiting and reads as Esc, so every
// loop of the programs leaves its normal way.  The idle wait halts the
// processor until the next interrupt (a key or a timer tick).
#include "platform/dos/dos_calls.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

namespace {

const uint16_t BIOS_BREAK = 0x0000;  // what the BIOS puts in its buffer for Ctrl+Break
const uint8_t CTRL_C = 3;
const uint8_t BIOS_SHIFT_KEYS = 3;  // bit 0 right Shift, bit 1 left Shift
// The timer ticks 1,193,182 / 65,536 times a second: one tick spans
// 54.9 ms, 11 of the 5 ms polls that the key reader counts.
const int POLLS_PER_TICK = 11;
const uint32_t BIOS_TICK_COUNT = 0x46C;  // 0040:006C

int pending_scan = -1;  // the scan code of an extended key, after its 0
int last_shift = 0;

uint32_t ticks() { return *(volatile uint32_t*)dos_linear(BIOS_TICK_COUNT); }

bool stopped() { return dos_stop_requested != 0; }

// Takes a Ctrl+C or Ctrl+Break that waits in the BIOS buffer as the stop
// request; returns nonzero when a key (or the stop) is waiting.
int key_or_stop_waiting() {
    if (stopped() || pending_scan >= 0) return 1;
    uint16_t key;
    if (!bios_peek_key(&key)) return 0;
    if (key == BIOS_BREAK || (key & 0xFF) == CTRL_C) {
        bios_read_key();
        dos_stop_requested = 1;
    }
    return 1;
}

}  // namespace

int plat_key_waiting() { return key_or_stop_waiting(); }

int plat_read_key_byte() {
    while (!key_or_stop_waiting()) asm volatile("sti\n\thlt");
    if (stopped()) return KC_ESC;
    if (pending_scan >= 0) {
        const int scan = pending_scan;
        pending_scan = -1;
        return scan;
    }
    const uint16_t key = bios_read_key();
    last_shift = bios_shift_flags() & BIOS_SHIFT_KEYS;
    const uint8_t ascii = (uint8_t)key;
    // E0h with a scan code: a key of the enhanced keyboard's grey block.
    if (ascii == 0 || (ascii == 0xE0 && (key >> 8) != 0)) {
        pending_scan = key >> 8;
        return 0;
    }
    return ascii;
}

int plat_shift_flags() { return last_shift; }

int plat_input_ended() { return stopped(); }

// Halts until a key arrives or the timer ticks: the polls that time spans
// (11 a tick), at most `polls`, and 1 when a key came first.
int plat_idle_polls(int polls) {
    if (polls < 1) polls = 1;
    const uint32_t start = ticks();
    while (!key_or_stop_waiting() && ticks() == start) asm volatile("sti\n\thlt");
    const uint32_t passed = ticks() - start;  // a wrap at midnight gives a huge count: capped
    if (passed == 0) return 1;
    if (passed >= (uint32_t)polls) return polls;
    const int spanned = (int)passed * POLLS_PER_TICK;
    return spanned < polls ? spanned : polls;
}

void plat_idle() { plat_idle_polls(1); }

int plat_wait_key() { return plat_read_key_byte(); }

int plat_stop_signal() { return stopped() ? 1 : 0; }

int plat_exit_status(int status) { return status; }

void plat_time_of_day(int* hours, int* minutes, int* seconds) {
    dos_regs r = dos_call(0x2C00);
    dos_int21(&r);
    if (hours) *hours = (int)((r.ecx >> 8) & 0xFF);
    if (minutes) *minutes = (int)(r.ecx & 0xFF);
    if (seconds) *seconds = (int)((r.edx >> 8) & 0xFF);
}
