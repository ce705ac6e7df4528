// Interface dispatch: the installed backend, the video memory of mode 6,
// memory blocks, allocation faults, the process exit and the key wait.
// Files live in file_*.cpp, the text console in console.cpp.
#include "platform/backend.h"
#include "platform/faults.h"
#include "platform/host_files.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ------------------------------------------------------------ backends

static const plat_backend* current_backend = nullptr;

static const plat_backend* backend() {
    if (!current_backend) current_backend = plat_console_backend();
    return current_backend;
}

// The function in field f of backend b when b sets it, else the console's
// (which sets every field the calls below take this way).
template <class Fn>
static Fn or_console(const plat_backend* b, Fn plat_backend::*f) {
    return b->*f ? b->*f : plat_console_backend()->*f;
}

// The backend whose keyboard is in use now: the console's while the
// installed backend does not take the keys.
static const plat_backend* keyboard() {
    const plat_backend* b = backend();
    if (b->takes_keys && !b->takes_keys()) return plat_console_backend();
    return b;
}

void plat_use_backend(const plat_backend* b) {
    current_backend = b ? b : plat_console_backend();
}

const plat_backend* plat_current_backend() { return backend(); }

// --------------------------------------------------------------- video

// Guard zones on both sides of the buffer hold a fixed pattern, so that a
// stray write past either end of the 16 KiB is noticed by
// plat_video_guard_intact.  The pattern varies with the position, so a
// run of any single byte value never matches it.
const int VIDEO_GUARD_SIZE = 4096;

static constexpr unsigned char guard_byte(int i) {
    return (unsigned char)((i * 167 + 0x5B) ^ (i >> 8));
}

struct video_area {
    unsigned char bytes[VIDEO_GUARD_SIZE + VIDEO_MEMORY_SIZE + VIDEO_GUARD_SIZE];
};

static constexpr video_area make_video_area() {
    video_area a{};
    for (int i = 0; i < VIDEO_GUARD_SIZE; i++) {
        a.bytes[i] = guard_byte(i);
        a.bytes[VIDEO_GUARD_SIZE + VIDEO_MEMORY_SIZE + i] = guard_byte(VIDEO_GUARD_SIZE + i);
    }
    return a;
}

alignas(64) static video_area video = make_video_area();
static int video_mode = 3;
static unsigned long video_version = 0;

void plat_video_written() { video_version++; }

unsigned long plat_video_version() { return video_version; }

unsigned char* plat_video_memory() { return video.bytes + VIDEO_GUARD_SIZE; }

void plat_set_video_mode(int mode) {
    video_mode = mode;
    if (mode == 6) memset(plat_video_memory(), 0, VIDEO_MEMORY_SIZE);
    video_version++;
    if (backend()->set_video_mode) backend()->set_video_mode(mode);
}

int plat_video_mode() { return video_mode; }

int plat_video_guard_intact() {
    for (int i = 0; i < VIDEO_GUARD_SIZE; i++) {
        if (video.bytes[i] != guard_byte(i)) return 0;
        if (video.bytes[VIDEO_GUARD_SIZE + VIDEO_MEMORY_SIZE + i] != guard_byte(VIDEO_GUARD_SIZE + i))
            return 0;
    }
    return 1;
}

// -------------------------------------------------------------- memory

void* alloc_block(size_t n) { return malloc(n ? n : 1); }

void* plat_alloc(size_t n) {
    return fault_points.alloc(n);
}

void plat_free(void* p) { free(p); }

// ------------------------------------------------------------- console

void plat_console_write(const char* ks_bytes, size_t n) {
    if (n) or_console(backend(), &plat_backend::console_write)(ks_bytes, n);
}

void plat_console_puts(const char* ks_text) { plat_console_write(ks_text, strlen(ks_text)); }

void plat_console_clear() { or_console(backend(), &plat_backend::console_clear)(); }

// ------------------------------------------------------------ keyboard

// After a stop signal every key is Esc, at once: each loop that reads keys
// ends through its own way out.
const int STOP_KEY = KC_ESC;

int plat_key_waiting() { return plat_stop_signal() ? 1 : or_console(keyboard(), &plat_backend::key_waiting)(); }
int plat_read_key_byte() { return plat_stop_signal() ? STOP_KEY : or_console(keyboard(), &plat_backend::read_key_byte)(); }
int plat_shift_flags() { return or_console(keyboard(), &plat_backend::shift_flags)(); }
int plat_input_ended() { return plat_stop_signal() ? 1 : or_console(keyboard(), &plat_backend::input_ended)(); }
void plat_idle() {
    if (!plat_stop_signal()) or_console(keyboard(), &plat_backend::idle)();
}

static int64_t monotonic_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

int plat_idle_polls(int polls) {
    const plat_backend* b = keyboard();
    if (!b->idle_polls) {
        plat_idle();
        return 1;
    }
    return b->idle_polls(polls < 1 ? 1 : polls);
}

int plat_timed_idle_polls(void (*wait)(int ms), int polls) {
    const int64_t start = monotonic_ns();
    wait(polls * PLAT_POLL_MS);
    const int64_t passed = 1 + (monotonic_ns() - start) / (PLAT_POLL_MS * 1000000LL);
    return passed < polls ? (int)passed : polls;
}

int plat_wait_key() {
    while (!plat_key_waiting()) {
        if (plat_input_ended()) return -1;
        plat_idle();
    }
    return plat_read_key_byte();
}

// --------------------------------------------------------------- clock

void plat_time_of_day(int* hours, int* minutes, int* seconds) {
    int h = 0, m = 0, s = 0;
    or_console(backend(), &plat_backend::time_of_day)(&h, &m, &s);
    if (hours) *hours = h;
    if (minutes) *minutes = m;
    if (seconds) *seconds = s;
}

// ------------------------------------------------------------- process

// Buffered file writes are completed first, as the host system would do
// for open handles at the end of a program; then the window is given
// back, then the terminal (the console's settings), and the process ends.
void plat_exit(int status) {
    plat_flush_all_files();
    fflush(stdout);
    const plat_backend* b = backend();
    if (b->before_exit) b->before_exit(status);
    if (b != plat_console_backend()) plat_console_backend()->before_exit(status);
    exit(status);
}
