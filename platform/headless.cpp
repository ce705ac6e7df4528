// The headless backend: a keyboard that plays a script, a clock that
// stands still, a console that is captured, and the video memory left
// for the caller to inspect or write out as a PBM image.
#include "platform/headless.h"

#include "platform/backend.h"
#include "platform/host_messages.h"
#include "platform/host_signals.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// One step of the script: a key byte to read, or a number of empty polls
// to report before the next key.
struct script_step {
    bool idle;
    long polls;          // idle steps: empty polls still to report
    unsigned char byte;  // key steps: the byte
    int shift;           // key steps: shift flags while this key is read
    bool starts_key;     // key steps: first byte of a key code
};

struct headless_state {
    std::deque<script_step> script;
    long empty_polls = 0;
    int shift = 0;
    int hours = 12, minutes = 0, seconds = 0;
    std::string console;
    int clears = 0;
    // headless_run: where plat_exit lands, and the status it was given.
    jmp_buf* exit_target = nullptr;
    int exit_status = 0;
};

headless_state hs;

int hl_key_waiting() {
    while (!hs.script.empty()) {
        script_step& s = hs.script.front();
        if (!s.idle) return 1;
        if (s.polls > 0) {
            s.polls--;
            if (s.polls == 0) hs.script.pop_front();
            hs.empty_polls++;
            return 0;
        }
        hs.script.pop_front();
    }
    hs.empty_polls++;
    return 0;
}

int hl_read_key_byte() {
    // Reading waits: idle steps pass as the time the wait took.
    while (!hs.script.empty() && hs.script.front().idle) hs.script.pop_front();
    if (hs.script.empty()) return -1;
    script_step s = hs.script.front();
    hs.script.pop_front();
    if (s.starts_key) hs.shift = s.shift;
    return s.byte;
}

int hl_shift_flags() { return hs.shift; }

int hl_input_ended() {
    for (const script_step& s : hs.script)
        if (!s.idle || s.polls > 0) return 0;
    return 1;
}

void hl_idle() {}

// The wait of up to `polls` polls: the poll just reported and as many of
// the scripted empty polls that follow it as the wait may take, each one
// counted as key_waiting counts it.  A key in the script ends the wait.
int hl_idle_polls(int polls) {
    int passed = 1;
    while (passed < polls && !hs.script.empty() && hs.script.front().idle) {
        script_step& s = hs.script.front();
        long take = s.polls < polls - passed ? s.polls : polls - passed;
        s.polls -= take;
        passed += (int)take;
        hs.empty_polls += take;
        if (s.polls == 0) hs.script.pop_front();
    }
    return passed;
}

void hl_time_of_day(int* h, int* m, int* s) {
    *h = hs.hours;
    *m = hs.minutes;
    *s = hs.seconds;
}

void hl_console_write(const char* bytes, size_t n) { hs.console.append(bytes, n); }

void hl_console_clear() { hs.clears++; }

void hl_before_exit(int status) {
    if (hs.exit_target) {
        hs.exit_status = status;
        longjmp(*hs.exit_target, 1);
    }
}

const plat_backend headless_backend = {
    "headless",
    nullptr,  // set_video_mode: the buffer alone is the screen
    nullptr,  // takes_keys: always
    hl_key_waiting,
    hl_read_key_byte,
    hl_shift_flags,
    hl_input_ended,
    hl_idle,
    hl_time_of_day,
    hl_console_write,
    hl_console_clear,
    hl_before_exit,
    hl_idle_polls,
};

void push_byte(unsigned char b, int shift, bool starts_key) {
    script_step s;
    s.idle = false;
    s.polls = 0;
    s.byte = b;
    s.shift = shift;
    s.starts_key = starts_key;
    hs.script.push_back(s);
}

}  // namespace

void headless_install() {
    jmp_buf* target = hs.exit_target;  // an install inside headless_run keeps its exit
    hs = headless_state();
    hs.exit_target = target;
    plat_use_backend(&headless_backend);
    plat_reset_faults();
    plat_reset_report();
    plat_set_video_mode(3);
    memset(plat_video_memory(), 0, VIDEO_MEMORY_SIZE);
}

void headless_push_key(uint16_t key_code, int shift) {
    if (key_code >= KC_EXTENDED) {
        push_byte(0, shift, true);
        push_byte((unsigned char)(key_code - KC_EXTENDED), shift, false);
    } else {
        push_byte((unsigned char)key_code, shift, true);
    }
}

void headless_push_text(const char* ascii) {
    for (const unsigned char* p = (const unsigned char*)ascii; *p; p++) push_byte(*p, 0, true);
}

void headless_push_idle(long polls) {
    if (polls <= 0) return;
    script_step s;
    s.idle = true;
    s.polls = polls;
    s.byte = 0;
    s.shift = 0;
    s.starts_key = false;
    hs.script.push_back(s);
}

void headless_set_time(int hours, int minutes, int seconds) {
    hs.hours = hours;
    hs.minutes = minutes;
    hs.seconds = seconds;
}

long headless_empty_polls() { return hs.empty_polls; }

const std::string& headless_console() { return hs.console; }

void headless_clear_console() { hs.console.clear(); }

int headless_console_clears() { return hs.clears; }

int headless_run(void (*fn)()) {
    jmp_buf here;
    jmp_buf* outer = hs.exit_target;
    hs.exit_target = &here;
    signal_dispositions before;  // not changed after setjmp, so valid after its return
    save_signal_dispositions(&before);
    if (setjmp(here) != 0) {
        restore_signal_dispositions(&before);
        hs.exit_target = outer;
        return hs.exit_status;
    }
    plat_catch_signals();  // the programs' start-up step (plat_start) that concerns a test
    fn();
    restore_signal_dispositions(&before);
    hs.exit_target = outer;
    return -1;
}

int headless_write_pbm(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) return -1;
    const unsigned char* vm = plat_video_memory();
    bool ok = fprintf(f, "P4\n640 200\n") > 0;
    for (int y = 0; y < VIDEO_SCAN_LINES && ok; y++) {
        const unsigned char* line = vm + video_line_offset(y);
        ok = fwrite(line, 1, VIDEO_LINE_BYTES, f) == (size_t)VIDEO_LINE_BYTES;
    }
    if (fclose(f) != 0) ok = false;
    return ok ? 0 : -1;
}
