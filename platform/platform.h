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

// Every file operation changes only the file it is given (its position,
// its contents); an invalid handle gives the failure result.

// Returns a handle open for reading raw bytes at position 0, or
// PLAT_NO_FILE when the file cannot be opened.
plat_file plat_open_read(const char* dos_path);
// Returns a handle open for writing, the file created or emptied, or
// PLAT_NO_FILE on failure.
plat_file plat_create(const char* dos_path);
// Returns the next byte (0..255) and advances past it, or -1 at the end
// of the file (or on a read error) without moving.
int plat_read_byte(plat_file f);
// Copies up to n bytes into buf and advances past them; returns the
// count, 0 at the end of the file (or on a read error).
size_t plat_read(plat_file f, void* buf, size_t n);
// Returns 0 with 4 bytes in out and the position past them, else -1 with
// the position unchanged.
int plat_read4(plat_file f, unsigned char out[4]);
// Zero-copy read: points *data at up to max bytes from the current
// position (valid until the next call on f or its close) and advances
// past them.  Returns the count; 0 at the end of the file.
size_t plat_read_view(plat_file f, const unsigned char** data, size_t max);
// Returns the whole of a file open for reading, as the bytes it held when
// it was opened, for readers that jump about in it: *size gets its length
// and the bytes stay valid until plat_close.  Returns nullptr when the
// file is not held in memory that way (a pipe or device, an empty file)
// or while a read fault is armed; the reader then uses the calls above.
// Moves no position and counts as no read.
const unsigned char* plat_file_bytes(plat_file f, int64_t* size);
// Returns 0 when all n bytes were written (perhaps only into the file's
// buffer), else -1; after a failure every later write fails too.
int plat_write(plat_file f, const void* buf, size_t n);
// Moves to byte pos from the start (past the end is allowed: reads there
// find the end); returns 0, or -1 when pos is negative or the host
// refused.
int plat_seek(plat_file f, int64_t pos);
// Moves to the end; returns the file's size, or -1.
int64_t plat_seek_end(plat_file f);
// Writes out what is buffered and releases the handle; returns 0, or -1
// when a write of the file failed (now or before).
int plat_close(plat_file f);

// -------------------------------------------------------------- memory
// Returns a block of at least n bytes, or nullptr when memory is
// exhausted (or a fault is injected).
void* plat_alloc(size_t n);
// Releases a block of plat_alloc; nullptr is ignored.
void plat_free(void* p);

// ------------------------------------------------------------- console
// Text mode only.  Bytes are KS code (EUC-KR); the backend transcodes to
// the locale's character set when that is UTF-8.  Each writes to the
// console and changes nothing else.
void plat_console_write(const char* ks_bytes, size_t n);
void plat_console_puts(const char* ks_text);      // NUL-terminated form of the above
void plat_console_clear();                        // clears the text screen, cursor home

// ------------------------------------------------------------ keyboard
// Returns nonzero when a key byte is waiting; never blocks.  It may take
// input that has come into the backend's queue, nothing more.
int plat_key_waiting();
// Returns one key byte without echo and takes it off the queue; an
// extended key arrives as 0, then its scan code (platform/key_codes.h).
// Blocks until a byte comes; -1 only at the end of input.
int plat_read_key_byte();
// Returns the Shift keys held for the key read last: bit 0 right Shift,
// bit 1 left Shift.  Changes nothing.
int plat_shift_flags();
// Returns nonzero once no key can ever arrive again (end of standard
// input, window closed, a terminating signal).  Changes nothing.
int plat_input_ended();
// Waits for one empty poll: a few ms, or less when input arrives (which
// is then queued).  The frontends bring their screen up to date here.
void plat_idle();
// Waits for up to `polls` empty polls in a row (at least one), over as
// soon as input arrives or ends: the caller knows that none of them needs
// anything but the look for a key.  Returns how many polls passed, 1 to
// polls; a backend without idle_polls waits one (plat_idle) and says 1.
int plat_idle_polls(int polls);
const int PLAT_POLL_MS = 5;         // one empty poll of the window and the terminal
// Returns one key byte as plat_read_key_byte does, idling while none is
// waiting; -1 at once at the end of input.
int plat_wait_key();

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

// Returns the VIDEO_MEMORY_SIZE bytes of video mode 6; always valid, the
// same buffer for the whole run.
unsigned char* plat_video_memory();
// Sets the video mode: 6, 640x200 graphics (the buffer is cleared), or
// 3, 80x25 text (the buffer is kept).  The backend shows the mode.
void plat_set_video_mode(int mode);
// Returns the mode set last (3 at start); changes nothing.
int plat_video_mode();
// Writers of the buffer call plat_video_written after a store that
// changed a byte; plat_video_version returns the count of those calls and
// of mode switches, so a frontend tells an unchanged screen by one compare.
void plat_video_written();
unsigned long plat_video_version();

// --------------------------------------------------------------- clock
// Fills in the local time of day, 24-hour; a null pointer is skipped.
void plat_time_of_day(int* hours, int* minutes, int* seconds);

// ------------------------------------------------------------- process
// Ends the program with status: buffered file writes are completed, the
// window or terminal is given back, and the process exits.
[[noreturn]] void plat_exit(int status);
