// The open files of the POSIX file layer, shared by its rooms: reading
// (file_reading.cpp), writing (file_writing.cpp), replacing
// (file_replacement.cpp) and writing behind (write_behind.cpp).  Nothing
// outside platform/ includes it.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/platform.h"
#include "platform/replacement.h"

const int MAX_OPEN_FILES = 16;
// The longest host path a DOS path resolves to, its NUL included.
const size_t HOST_PATH_MAX = 1024;

enum file_kind { FILE_FREE,
                 FILE_MAPPED,
                 FILE_WRITE };

// Whether the change notices of a file open for reading can answer for it.
enum file_notice { NOTICE_NOT_ASKED,    // not yet set up: plat_file_may_have_changed sets them up
                   NOTICE_WATCHED,      // they come, and say when it may have changed
                   NOTICE_UNTRUSTED };  // they cannot be had or trusted: it may always have changed

struct open_file {
    file_kind kind;
    int fd;  // kept open while the file is, to learn its size again
    // Mapped: data/size is the file as it reads now, pos the position in
    // it; mapped is the length of the mapping (0: none).  Write: data is
    // the write buffer holding buf_len bytes not yet written, buf_cap long.
    unsigned char* data;
    int64_t size;
    int64_t pos;
    int64_t mapped;
    size_t buf_len;
    size_t buf_cap;
    // Write: set once a write could not be completed.  A replacement also
    // has spare, a second buffer of the same size, and in_flight while the
    // writer thread has a buffer of it.
    bool failed;
    unsigned char* spare;
    bool in_flight;
    // Mapped: bytes from the start whose pages plat_read_view has given
    // back, so that a pass over a large file keeps only a window resident;
    // where the last view ended, where the run of views that each began
    // where the one before ended started, and how far the helper thread was
    // asked to bring the pages in ahead of that run.
    int64_t released;
    int64_t view_end;
    int64_t run_start;
    int64_t populated;
    // Mapped: the mapping from where a pass was seen on has the host's
    // usual advice back; else all of it is advised random.
    bool pass;
    // Mapped: set by the fault handler when a page of the mapping could
    // not be read; the next read learns what the file is now.
    volatile sig_atomic_t faulted;
    // Mapped: set by the fault handler when the host could not read a page
    // the file still holds (an I/O error): from then on the file reads as
    // ended (plat_read_failed).
    volatile sig_atomic_t read_error;
    // Mapped: the host path it was opened by and what the file there was
    // then (plat_file_changed): its identity, size and modification time.
    char path[HOST_PATH_MAX];
    dev_t opened_dev;
    ino_t opened_ino;
    int64_t opened_size;
    struct timespec opened_mtime;
    // Mapped: the host's change notices for the file (file_notices.cpp):
    // whether they were set up and can be trusted, its watch and that of
    // its folder (0: none), and whether a notice came for either since
    // plat_file_may_have_changed last asked.
    file_notice notice;
    int file_watch;
    int folder_watch;
    bool noticed;
    // Write: a new version of a file, put in place by plat_install; empty
    // (no temp_path) for other files.  Its fd is the file's own while open.
    replacement rep;
};

extern open_file files[MAX_OPEN_FILES];

// The file of handle f, or nullptr when f is no open file.
open_file* file_of(plat_file f);
// A free handle, or -1 when all are in use.
int free_slot();
// Gives the slot of of back, all fields zero.
void free_file(open_file* of);
// The host's page size.
long page_size();

// The rooms' parts of plat_close: each releases what its kind holds and
// closes the descriptor; close_written is false when a write failed.
void close_mapped(open_file* of);
bool close_written(open_file* of);

// Writing: all of p[0..n) to fd; false on a host failure.
bool write_all(int fd, const unsigned char* p, size_t n);
// Writes out what is buffered; false once a write of of has failed.
bool flush_writes(open_file* of);
// Registers plat_flush_all_files to run when the program ends, once.
void flush_at_exit_once();
// A buffer of n bytes that starts on a page, or nullptr; free() releases it.
unsigned char* page_aligned_buffer(size_t n);

// Writing behind (write_behind.cpp): hands of's full buffer to the helper
// thread and goes on with the spare one (written at once where no thread
// can run); false once a write of of has failed.
bool write_behind(open_file* of);
// Waits until the helper has no buffer of of; a failed write marks of.
void finish_write_behind(open_file* of);
// Asks the helper to bring in the pages of [at, at + len); nothing when it
// cannot run.
void populate_behind(unsigned char* at, size_t len);

// Change notices: gives up the watches of a file open for reading that no
// other open file shares; changes nothing else.
void forget_notices(open_file* of);

// Replacing: true for a replacement not yet installed or discarded.
bool is_replacement(const open_file* of);
// Closes a replacement and removes its temporary file.
void discard_replacement(open_file* of);
