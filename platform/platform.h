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
typedef int plat_file;  // handle; PLAT_NO_FILE when none
const plat_file PLAT_NO_FILE = -1;

// Every file operation changes only the file it is given (its position,
// its contents); an invalid handle gives the failure result.

// Resolves a DOS path to the host path that the calls below open; writes
// a NUL-terminated path into out and changes nothing else.  Returns 0, or
// -1 when the path is malformed or does not fit.
int plat_resolve_path(const char* dos_path, char* out, size_t out_size);

// Reading: only a regular file (after symbolic links) is opened; a FIFO, a
// device or a folder counts as a file that cannot be opened, and the check
// never waits for a writer.  A file that shrinks, grows or is replaced
// while open never makes a read fault: a read past its current end finds
// the end of the file (up to the end of the page where the file now ends,
// the host may give zero bytes first), a file replaced by a rename reads
// on as it was.  A read the host cannot complete (a failing disk) is a
// read error: the file reads as ended from there on (plat_read_failed).

// Returns a handle open for reading raw bytes at position 0, or
// PLAT_NO_FILE when the file cannot be opened.
plat_file plat_open_read(const char* dos_path);
// Returns a handle open for writing, the file created or emptied, or
// PLAT_NO_FILE on failure.
plat_file plat_create(const char* dos_path);
// All or nothing: returns a handle whose writes go to a new temporary file
// beside the file the path names (beside the final target when that is a
// symbolic link), or PLAT_NO_FILE with errno saying why (the file there is
// no regular file, the folder is missing...).  The file at the path stays
// as it was until plat_install; plat_discard, plat_close, the end of the
// program and a fatal signal remove the temporary file instead.
plat_file plat_create_replacement(const char* dos_path);
// Takes the dictionary folder of the text file the path names for this
// program alone until it ends (platform/pair_install.h: the lock kalmprep
// takes too), waiting while another run writes there, and completes or
// rolls back a pair install that a dead run left there.  Returns 0, or -1
// when the folder cannot be locked (it is missing...), which the caller
// may go on from: its own replacement is still all or nothing.
int plat_lock_dictionary(const char* dos_text_path);
// Completes the writes and renames the temporary file over its target;
// returns 0, or -1 with nothing replaced and the temporary file removed.
// The handle is closed either way.
int plat_install(plat_file f);
// Closes a replacement and removes its temporary file; returns 0, or -1
// when f is no replacement.
int plat_discard(plat_file f);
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
// Returns the whole of a file open for reading as bytes in memory, for
// readers that jump about in it: *size gets its length.  The bytes are
// what the file held when it was mapped, and stay valid until the next
// call on f.  A file that shrank since reads as zero bytes past its new
// end; plat_file_bytes_intact then says so, and the reader must take the
// bytes again or use the calls above.  Returns nullptr when the file is
// not held in memory (an empty file, one whose read failed) or while a
// read fault is armed.  Moves no position and counts as no read.
const unsigned char* plat_file_bytes(plat_file f, int64_t* size);
// Returns nonzero when the file at the path f was opened by is no longer
// what it was then: another file there (a rename or a new file over it),
// or its size or modification time changed (rewritten in place,
// truncated, grown); also when nothing is there or f is no file open for
// reading.  The reader then opens the path again to read the file as it
// is now.  One host call (a stat of the path); changes nothing.  A host
// whose files cannot change under a running program returns 0.
int plat_file_changed(plat_file f);
// Returns 0 when the host has said that the file at the path f was opened
// by has not changed since the last call for f, at no host call: its
// change notices came for neither the file nor its folder.  Otherwise
// nonzero, and the caller asks plat_file_changed: on the first call for f
// (which sets up its notices, so that a change after this call is noticed
// and one before it is left to plat_file_changed), after a notice, and
// always when notices cannot be had or trusted for f (no file open for
// reading, a host without them, a file system that other machines write
// to, the host's limits reached, notices lost).  A change complete before
// the calling thread last made a system call (as it does to read a key
// or a message sent after the change) is always answered nonzero.
// Writes through another program's shared mapping of the file are not
// noticed.  A host without notices always returns nonzero.
int plat_file_may_have_changed(plat_file f);
// Returns nonzero once a read of f has found a read error; changes nothing.
int plat_read_failed(plat_file f);
// Returns nonzero while the bytes plat_file_bytes gave for f are the
// file's: no read of them has found the file shorter.  Changes nothing.
int plat_file_bytes_intact(plat_file f);
// Returns 0 when all n bytes were written (perhaps only into the file's
// buffer), else -1; after a failure every later write fails too.
int plat_write(plat_file f, const void* buf, size_t n);
// The most bytes a program gathers for one plat_write.  A DOS program
// reaches its named statics through 16-bit offsets, so its buffers share
// the first 64 KB with its code there.
#ifdef KALMOR_DOS_HOST
const size_t PLAT_WRITE_GATHER_BYTES = 8 * 1024;
#else
const size_t PLAT_WRITE_GATHER_BYTES = 64 * 1024;
#endif
// Whether plat_file_bytes can hold a file in memory at all; a DOS program
// reads through the calls above only.
#ifdef KALMOR_DOS_HOST
const bool PLAT_HAS_FILE_BYTES = false;
#else
const bool PLAT_HAS_FILE_BYTES = true;
#endif
// A file open for reading: moves to byte pos from the start (past the end
// is allowed: reads there find the end); returns 0, or -1 when pos is
// negative or f is no file open for reading.
int plat_seek(plat_file f, int64_t pos);
// A file open for reading: moves to the end; returns the file's size, or
// -1 when f is no file open for reading.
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
void plat_console_puts(const char* ks_text);  // NUL-terminated form of the above
void plat_console_clear();                    // clears the text screen, cursor home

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
const int PLAT_POLL_MS = 5;  // one empty poll of the window and the terminal
// Returns one key byte as plat_read_key_byte does, idling while none is
// waiting; -1 at once at the end of input.
int plat_wait_key();

// --------------------------------------------------------------- video
// The buffer of video mode 6: 200 scan lines of 640 pixels, 80 bytes a
// line, the most significant bit leftmost, 1 lit.  Even scan lines fill
// the first bank, odd ones the second; each bank holds 100 lines (8,000
// bytes) and 192 bytes that are never shown.
const int VIDEO_MEMORY_SIZE = 16384;
const int VIDEO_BANK_SIZE = 0x2000;  // the odd scan lines start here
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
// The one rule by which every host decides to draw: the screen needs
// showing again when the video version moved since the frame it shows.
// A host keeps one record for its picture; a zeroed record, or one whose
// valid the host cleared (a new window, a mode switch, a picture lost),
// has shown nothing, so the next look draws.
struct plat_shown_frame {
    unsigned long version;  // plat_video_version() of the frame shown
    int valid;              // 0: no frame shown
};
// Here rather than in a host's source, so that every host has them,
// whichever implements plat_video_version.
// Returns nonzero when a frame is due; changes nothing.
inline int plat_frame_due(const plat_shown_frame* shown) {
    return !shown->valid || shown->version != plat_video_version();
}
// Records the video memory as it is now as the frame shown.
inline void plat_frame_shown(plat_shown_frame* shown) {
    shown->version = plat_video_version();
    shown->valid = 1;
}

// --------------------------------------------------------------- clock
// Fills in the local time of day, 24-hour; a null pointer is skipped.
void plat_time_of_day(int* hours, int* minutes, int* seconds);

// ------------------------------------------------------------- process
// Ends the program with status: buffered file writes are completed, the
// window or terminal is given back, and the process exits.
[[noreturn]] void plat_exit(int status);

// Called first by each program, before any file is opened: descriptors 0,
// 1 and 2 are made sure to be open (on /dev/null when they were closed),
// and the signals are caught (plat_catch_signals), among them the fault
// that a file which shrank under its reader or cannot be read makes.
void plat_start();
// SIGINT, SIGTERM and SIGHUP are recorded (the first one counts) and make
// input end: from then on a key is always waiting and reads as Esc (27),
// so every loop of the programs leaves its normal way.  A SIGBUS on the
// mapping of a file open for reading is a read that found the file
// shorter or failed (see Reading above).  Every other signal whose
// default ends the program (SIGBUS elsewhere, SIGSEGV, SIGILL, SIGFPE,
// SIGABRT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ... all but
// SIGKILL and the real-time signals, of which the file layer's change
// notices take one that only says a file may have changed:
// plat_file_may_have_changed), and a second stop signal, give the terminal back
// (plat_on_fatal_signal), remove unfinished replacements and end the
// program with the signal's own status.  SIGTSTP gives the terminal back
// and stops; when the program continues, the terminal is taken again.
// Called again by a backend whose library installed handlers of its own.
// A signal the parent ignores stays ignored (but for the faults).
void plat_catch_signals();
// For a tool whose failed writes are reported and cleaned up: from now on
// SIGPIPE and SIGXFSZ no longer end the program; the write that met a
// closed pipe or the file size limit fails instead.  A host without such
// signals does nothing.
void plat_write_signals_as_errors();
// Registers an async-signal-safe function that gives the terminal back; run
// when a signal ends the program.  Registering the same function twice
// registers it once.
void plat_on_fatal_signal(void (*restore)());
// Returns the stop signal received, 0 when none; changes nothing.
int plat_stop_signal();
// Returns 128 + the stop signal received, as shells expect, or status when
// there was none; changes nothing.
int plat_exit_status(int status);
