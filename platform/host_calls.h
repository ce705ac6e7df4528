// The host system calls of the file layer, in one table.
//
// Every call the file rooms (and kalmprep's writing of its outputs) make
// on the host goes through an entry of
// host_calls, never to the host directly, so that a test can swap an
// entry to count the calls or to make one of them fail, and put it back
// with reset_host_calls.  Each entry has a name and a pointer; the
// pointers start as the host's own calls.  Nothing in the shipped paths
// looks for a fault: a swapped entry is the only way one is injected.
// Part of platform/'s POSIX file layer: besides platform/ and the tests
// only kalmprep's outputs include it, which run on a POSIX host only.
#pragma once

#include <cstddef>
#include <cstdint>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

// X(name, ::name, return type, parameters): one line for each host call.  open
// takes its mode always and fcntl an int (the host's own are variadic);
// own_signals is fcntl's F_SETOWN_EX for the calling thread.  The change
// notices' calls (inotify, own_signals) fail with ENOSYS where the host
// has none.
#define HOST_CALLS(X)                                                                            \
    X(open, host_open, int, (const char* path, int flags, mode_t mode))                          \
    X(close, ::close, int, (int fd))                                                             \
    X(write, ::write, ssize_t, (int fd, const void* buf, size_t n))                              \
    X(pwrite, ::pwrite, ssize_t, (int fd, const void* buf, size_t n, off_t offset))              \
    X(fstat, ::fstat, int, (int fd, struct stat* st))                                            \
    X(stat, ::stat, int, (const char* path, struct stat* st))                                    \
    X(lstat, ::lstat, int, (const char* path, struct stat* st))                                  \
    X(readlink, ::readlink, ssize_t, (const char* path, char* buf, size_t n))                    \
    X(lseek, ::lseek, off_t, (int fd, off_t offset, int whence))                                 \
    X(mmap, ::mmap, void*, (void* at, size_t n, int prot, int flags, int fd, off_t offset))      \
    X(munmap, ::munmap, int, (void* at, size_t n))                                               \
    X(madvise, ::madvise, int, (void* at, size_t n, int advice))                                 \
    X(opendir, ::opendir, DIR*, (const char* path))                                              \
    X(readdir, ::readdir, struct dirent*, (DIR * d))                                             \
    X(closedir, ::closedir, int, (DIR * d))                                                      \
    X(rename, ::rename, int, (const char* from, const char* to))                                 \
    X(unlink, ::unlink, int, (const char* path))                                                 \
    X(fsync, ::fsync, int, (int fd))                                                             \
    X(fchmod, ::fchmod, int, (int fd, mode_t mode))                                              \
    X(fchown, ::fchown, int, (int fd, uid_t owner, gid_t group))                                 \
    X(read, ::read, ssize_t, (int fd, void* buf, size_t n))                                      \
    X(link, ::link, int, (const char* from, const char* to))                                     \
    X(flock, ::flock, int, (int fd, int operation))                                              \
    X(getentropy, ::getentropy, int, (void* buf, size_t n))                                      \
    X(write_back, host_write_back, int, (int fd, off_t offset, off_t n))                         \
    X(fstatfs, ::fstatfs, int, (int fd, struct statfs* st))                                      \
    X(fcntl, host_fcntl, int, (int fd, int command, int value))                                  \
    X(own_signals, host_own_signals, int, (int fd))                                              \
    X(inotify_init1, host_inotify_init1, int, (int flags))                                       \
    X(inotify_add_watch, host_inotify_add_watch, int, (int fd, const char* path, uint32_t mask)) \
    X(inotify_rm_watch, host_inotify_rm_watch, int, (int fd, int wd))

// The table: one typed pointer for each call, named as the call.
struct host_calls_rec {
#define HOST_CALL_FIELD(name, host, ret, params) ret(*name) params;
    HOST_CALLS(HOST_CALL_FIELD)
#undef HOST_CALL_FIELD
};
extern host_calls_rec host_calls;

// The host's own calls, which host_calls starts as.
extern const host_calls_rec host_calls_default;

// Puts every entry back to the host's own call.  Touches nothing else.
void reset_host_calls();

// The entries by name, for tests that walk the whole table.
struct host_call_entry {
    const char* name;
    void** pointer;  // the entry in host_calls
    void* host;      // the host's own call
};
extern const host_call_entry host_call_entries[];
extern const size_t host_call_count;
