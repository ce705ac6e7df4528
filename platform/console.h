// The pure pieces of the text console backend (console.cpp), kept apart
// from the terminal so that tests can drive them with byte strings, and
// the reset of its state.
#pragma once
#include <cstddef>
#include <string>

// Decodes the first key from the bytes a terminal sent (in[0..n)).
// Writes the key bytes into out: one byte for a plain key (Backspace 127
// becomes 8, Enter 10 becomes 13), or 0 and the BIOS scan code for an
// arrow, function, Home or End key given by its escape sequence (xterm,
// vt100, rxvt and Linux console forms, with or without modifiers).
// *used is set to the input bytes taken.  Returns the number of key bytes
// written (1 or 2), or 0 with:
//   *used > 0: an escape sequence of a key the viewer has no code for,
//              swallowed whole so that it is not taken for Esc;
//   *used == 0: the bytes may be the start of a sequence; call again
//              when more have come, or with more_may_come 0 when none
//              followed in time, and a lone Esc then stays 27.
int console_decode_key(const unsigned char* in, size_t n, int more_may_come,
                       unsigned char out[2], size_t* used);

// Appends to out the UTF-8 form of the KS code (EUC-KR) bytes in[0..n).
// Bytes that are no KS character are appended as they are, not lost.
// Returns the count of input bytes converted: all of them, except that a
// lead byte at the very end, whose trail byte may come with the next
// write, is left over when at_end is 0.
size_t console_ks_to_utf8(const char* in, size_t n, int at_end, std::string* out);

// Gives the terminal its settings back, writes out a held-back lead byte,
// and forgets every key and byte read: the console is as at the start of
// the program (the exit and signal hooks stay installed, the transcoder
// stays open).  For tests.
void console_reset();
