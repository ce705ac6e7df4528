// The files kalmprep writes, written so that none is ever lost: each
// regular file goes to a temporary file beside it, and the text and its
// index are renamed into place together only when both are complete.  A
// failure, or SIGINT, SIGTERM, SIGHUP or SIGQUIT, removes the temporary
// files and leaves what was there exactly as it was.  Devices, FIFOs and
// standard output ("-") are written directly.
#pragma once
#include <cstdint>
#include <string>

struct output_file {
    std::string path;    // as given
    std::string target;  // what is replaced (the file a link points to)
    std::string temp;    // the temporary file ("" when written directly)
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

// Installs the handlers that remove the temporary files when a signal
// ends the run.  Call once before open_output.
void install_cleanup_handlers();

// Opens f.path for writing: creates missing parent folders, then the
// temporary file (with the mode of the file it replaces, or 0666 less the
// umask) or opens a device directly.  False with *error set on failure.
bool open_output(output_file* f, std::string* error);

// Syncs and closes both files and renames the temporary files over their
// targets, the text first, then syncs their folders; signals wait until both are done.  If the index cannot
// be renamed, the old text is put back.  index may be null.  False with
// *error set on failure (the temporary files are then removed).
bool install_outputs(output_file* text, output_file* index, std::string* error);

// Closes and removes every temporary file not yet installed.
void discard_outputs();
