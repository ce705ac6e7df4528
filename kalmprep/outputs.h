// The files kalmprep writes, written so that none is ever lost: each
// regular file is a replacement (platform/replacement.h: a temporary file
// beside it, made durable, renamed over it, the folder made durable), and
// the text and its index are put in place together only when both are
// complete.  A failure, or SIGINT, SIGTERM, SIGHUP or SIGQUIT, removes the
// temporary files and leaves what was there exactly as it was.  Devices,
// FIFOs and standard output ("-") are written directly.
#pragma once
#include <cstdint>
#include <string>

#include "platform/replacement.h"

struct output_file {
    std::string path;                             // as given
    replacement rep = {-1, "", "", nullptr, -1};  // the new version of a regular file (none when written directly)
    int fd = -1;
    bool direct = false;    // written directly
    bool seekable = false;  // blocks may be written at any offset (pwrite)
};

// Resolves a path for the mix-up check: a file that exists is known by
// its device and inode, one that does not by its absolute name.
struct file_identity {
    bool exists = false;
    bool regular = false;  // a regular file, or none yet
    uint64_t dev = 0, ino = 0;
    std::string name;
};
// "-" is standard input when reading, standard output when writing.
file_identity identify(const std::string& path, bool writing);
// Whether writing a and reading or writing b would touch the same file.
// Devices and FIFOs are never "the same" (writing both is harmless).
bool same_file(const file_identity& a, const file_identity& b);

// From now on a stop signal ends the run at once, the temporary files
// removed ("kalmprep: interrupted; no file was changed" on standard error
// when there were any).  Call once before open_output.
void install_cleanup_handlers();

// Opens f.path for writing: creates missing parent folders, then the
// temporary file (with the mode of the file it replaces, or 0666 less the
// umask) or opens a device directly.  False with *error set on failure.
bool open_output(output_file* f, std::string* error);

// Writes all of data at offset (or in order, for a file written
// directly); false with errno set on failure.  Safe to call from several
// threads at once for different ranges.
bool write_output(const output_file& f, uint64_t offset, const char* data, size_t n);

// Syncs and closes both files and renames the temporary files over their
// targets, the text first, each folder synced after its rename; signals
// wait until both are done.  If the index cannot be renamed, the old text
// is put back.  index may be null.  False with
// *error set on failure (the temporary files are then removed).
bool install_outputs(output_file* text, output_file* index, std::string* error);

// Closes and removes every temporary file not yet installed.
void discard_outputs();
