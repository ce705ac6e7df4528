// What the programs call on their host: the host seam.
//
// Everything the core needs from the outside world goes through these
// functions: files (by fixed DOS path), the text console, the keyboard,
// the 16 KiB video memory and the video mode, the clock, memory and the
// process exit.  The core never includes a host header.  The device half
// (platform/backend.h) is what a frontend fills in; the hooks that tests
// and benchmarks use to inject faults and count calls are in
// platform/test_hooks.h.  Nothing here includes any other folder.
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
int plat_write(plat_file f, const void* buf, size_t n);  // 0 when all n bytes were written, else -1
int plat_seek(plat_file f, int64_t pos);          // from the start; 0 ok, -1 failed
int64_t plat_seek_end(plat_file f);               // seeks to the end and returns the size, -1 failed
int plat_close(plat_file f);                      // 0 ok; -1 when buffered writes could not be completed

// -------------------------------------------------------------- memory
void* plat_alloc(size_t n);         // nullptr when memory is exhausted (or a fault is injected)
void plat_free(void* p);            // nullptr is ignored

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
int plat_wait_key();                // blocks for one key byte; -1 at once at the end of input

// --------------------------------------------------------------- video
// The buffer of video mode 6: 200 scan lines of 640 pixels, 80 bytes a
// line, the most significant bit leftmost, 1 lit.  Even scan lines fill
// the first bank, odd ones the second; each bank holds 100 lines (8,000
// bytes) and 192 bytes that are never shown.
const int VIDEO_MEMORY_SIZE = 16384;
const int VIDEO_BANK_SIZE = 0x2000;     // the odd scan lines start here
const int VIDEO_LINE_BYTES = 80;
const int VIDEO_SCAN_LINES = 200;

// Returns the offset in the video buffer of the first byte of scan line
// y (0..199).  Changes nothing; the one statement of the bank layout.
constexpr int video_line_offset(int y) {
    return (y & 1) * VIDEO_BANK_SIZE + (y >> 1) * VIDEO_LINE_BYTES;
}
unsigned char* plat_video_memory(); // the 16,384-byte buffer of video mode 6, always valid
void plat_set_video_mode(int mode); // 6: 640x200 graphics (clears the buffer), 3: 80x25 text
int plat_video_mode();

// --------------------------------------------------------------- clock
void plat_time_of_day(int* hours, int* minutes, int* seconds);   // local, 24-hour

// ------------------------------------------------------------- process
[[noreturn]] void plat_exit(int status);
