// The one interface between the programs and their host.
//
// Everything the core needs from the outside world goes through these
// functions: files (by fixed DOS path), the text console, the keyboard,
// the 16 KiB video memory and the video mode, the clock, memory and the
// process exit.  The core never includes a host header; backends (the
// console, the SDL2 window, the ncursesw terminal, the headless test
// screen) implement the device half of this interface through
// plat_backend and adapt to the core, never the reverse.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- files
// A DOS path such as "a:\kalmor\kalmor.txt" maps to a path under the
// current directory: the drive letter is dropped, backslashes separate
// components, each component matches an existing entry case-insensitively
// (an exact match wins), and a created file gets the lower-case name.
typedef int plat_file;              // handle; PLAT_NO_FILE when none
const plat_file PLAT_NO_FILE = -1;

plat_file plat_open_read(const char* dos_path);   // PLAT_NO_FILE when it cannot be opened
plat_file plat_create(const char* dos_path);      // create or empty; PLAT_NO_FILE on failure
int plat_read_byte(plat_file f);                  // 0..255, or -1 at the end of the file (or a read error)
size_t plat_read(plat_file f, void* buf, size_t n);   // bytes read; 0 at the end of the file (or a read error)
int plat_read4(plat_file f, unsigned char out[4]);    // 0 when 4 bytes were read, else -1
// Zero-copy read: points *data at up to max bytes from the current
// position (valid until the next call on f or its close) and advances
// past them.  Returns the count; 0 at the end of the file.
size_t plat_read_view(plat_file f, const unsigned char** data, size_t max);
// The whole of a file open for reading, as the bytes it held when it was
// opened, for readers that jump about in it: *size gets its length and the
// bytes stay valid until plat_close.  nullptr when the file is not held in
// memory that way (a pipe or device, an empty file) or while a read fault
// is armed; the reader then uses the calls above.  Moves no position.
const unsigned char* plat_file_bytes(plat_file f, int64_t* size);
int plat_write(plat_file f, const void* buf, size_t n);  // 0 when all n bytes were written, else -1
int plat_seek(plat_file f, int64_t pos);          // from the start; 0 ok, -1 failed
int64_t plat_seek_end(plat_file f);               // seeks to the end and returns the size, -1 failed
int plat_close(plat_file f);                      // 0 ok; -1 when buffered writes could not be completed

// Resolves a DOS path to the host path that plat_open_read/plat_create
// use; writes a NUL-terminated path into out.  Returns 0, or -1 when the
// path is malformed or does not fit.  For tests and diagnostics.
int plat_resolve_path(const char* dos_path, int creating, char* out, size_t out_size);

// Counts of host system calls made by the file layer (for benchmarks).
long plat_file_syscalls();

// -------------------------------------------------------------- memory
void* plat_alloc(size_t n);         // nullptr when memory is exhausted (or a fault is injected)
void plat_free(void* p);            // nullptr is ignored

// ------------------------------------------------------ fault injection
// Counters start from the call that arms them.  0 disarms.
void plat_fail_alloc_at(long n);    // the nth plat_alloc from now returns nullptr
void plat_fail_read_after(long n);  // after n more bytes read, every file reads as ended
void plat_fail_write_at(long n);    // the nth plat_write from now fails
void plat_fail_close_at(long n);    // the nth plat_close from now reports failure
long plat_alloc_calls();            // plat_alloc calls since the last plat_reset_faults
void plat_reset_faults();           // disarm everything and zero the counters

// ------------------------------------------------------------- console
// Text mode only.  Bytes are KS code (EUC-KR); the backend transcodes to
// the locale's character set when that is UTF-8.
void plat_console_write(const char* ks_bytes, size_t n);
void plat_console_puts(const char* ks_text);      // NUL-terminated form of the above
void plat_console_clear();                        // clear the text screen, cursor home

// ------------------------------------------------------------ keyboard
int plat_key_waiting();             // nonzero when a key byte is waiting; never blocks
int plat_read_key_byte();           // one key byte without echo; an extended key arrives as 0,
                                    // then its scan code; -1 only at the end of input
int plat_shift_flags();             // bit 0 right Shift, bit 1 left Shift
int plat_input_ended();             // nonzero once no key can ever arrive again (end of
                                    // standard input, window closed, a terminating signal)
void plat_idle();                   // the wait of one empty poll: a few ms, or less when input arrives
// The wait of up to `polls` empty polls in a row (at least one), over as
// soon as input arrives or ends: the caller knows that none of them needs
// anything but the look for a key.  Returns how many polls passed, 1 to
// polls; a backend without idle_polls waits one (plat_idle) and says 1.
int plat_idle_polls(int polls);
const int PLAT_POLL_MS = 5;         // one empty poll of the window and the terminal
int plat_wait_key();                // blocks for one key byte; -1 at once at the end of input

// --------------------------------------------------------------- video
const int VIDEO_MEMORY_SIZE = 16384;
unsigned char* plat_video_memory(); // the 16,384-byte buffer of video mode 6, always valid
void plat_set_video_mode(int mode); // 6: 640x200 graphics (clears the buffer), 3: 80x25 text
int plat_video_mode();
int plat_video_guard_intact();      // nonzero when the bytes around the buffer are untouched
// Writers of the buffer call plat_video_written after a store that
// changed a byte; the version counts those calls and mode switches, so
// a frontend tells an unchanged screen by one compare.
void plat_video_written();
unsigned long plat_video_version();

// --------------------------------------------------------------- clock
void plat_time_of_day(int* hours, int* minutes, int* seconds);   // local, 24-hour

// ------------------------------------------------------------- process
[[noreturn]] void plat_exit(int status);

// ------------------------------------------------------------ backends
// The device half of the interface.  Every field but idle_polls must be set.
struct plat_backend {
    const char* name;
    void (*set_video_mode)(int mode);    // called after the buffer is cleared for mode 6
    int (*key_waiting)();
    int (*read_key_byte)();
    int (*shift_flags)();
    int (*input_ended)();
    void (*idle)();
    void (*time_of_day)(int* h, int* m, int* s);
    void (*console_write)(const char* bytes, size_t n);
    void (*console_clear)();
    void (*before_exit)(int status);     // give the terminal or window back to normal
    // plat_idle_polls for this device (polls >= 1); nullptr: one poll at a
    // time through idle.
    int (*idle_polls)(int polls);
};

// For backends whose wait sleeps in the kernel: calls wait(ms) for the
// time of `polls` polls and counts the polls that passed from the time
// it took, a poll begun counting whole.  wait must bring the screen up
// to date and return early when input arrives, ends or a signal comes.
int plat_timed_idle_polls(void (*wait)(int ms), int polls);

void plat_use_backend(const plat_backend* b);   // the console backend is in use until this is called
const plat_backend* plat_current_backend();
const plat_backend* plat_console_backend();     // stdout/stdin text console (kalmidx, text mode)
