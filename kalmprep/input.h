// kalmprep's input read whole: the word list, and for --check the
// dictionary text and its index.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// The whole of a file in memory.  A regular file is mapped through the
// file layer (platform/file_reading.h), so that a file cut short while it
// is read ends sooner (its vanished part reads as zero bytes) instead of
// ending the program with SIGBUS; anything else (standard input, a pipe,
// a device) is read into copy.
struct input_bytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
    bool mapped = false;            // data is a file mapping: its pages may be given back once read
    plat_file file = PLAT_NO_FILE;  // the mapped file
    int64_t regular_size = -1;      // read into copy from a regular file: the bytes it held past the start then
    std::string copy;
};

// Says what read_input and read_file found wrong with a file that changed
// while it was read, after its name.
extern const char* const CHANGED_WHILE_READ;

// Reads path ("-": standard input) whole into *in.  False with errno when
// it cannot be read.  Needs the fault handler in place
// (install_cleanup_handlers): without it a file cut short still ends the
// program.
bool read_input(const std::string& path, input_bytes* in);
// Once the bytes have been used: true when the file changed while they
// were read (cut short, written, or renamed over), so that what was made
// of them stands for no version of it.  One look at the file.
bool input_changed(const input_bytes& in);
// Gives the bytes back and closes the file; *in is empty after.
void release_input(input_bytes* in);

// The whole file at path as a string.  False when it cannot be read (with
// errno; *changed false) or changed while it was read (*changed true, *out
// empty).
bool read_file(const std::string& path, std::string* out, bool* changed);
