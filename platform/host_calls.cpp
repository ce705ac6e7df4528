// The table of host calls and the host's own calls it starts as.
#include "platform/host_calls.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#include <sys/syscall.h>
#endif

static int host_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// Starts the host's write-back of a written range, so that a later fsync
// or a replacing rename waits less; a hint, nothing where the host has no
// such call.
static int host_write_back(int fd, off_t offset, off_t n) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    return ::sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)n;
    return 0;
#endif
}

static int host_fcntl(int fd, int command, int value) { return ::fcntl(fd, command, value); }

// The change notices of the file layer (file_notices.cpp): a Linux host's
// inotify, and the signal of a descriptor sent to the calling thread alone.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
static int host_own_signals(int fd) {
    struct f_owner_ex owner;
    owner.type = F_OWNER_TID;
    owner.pid = (pid_t)::syscall(SYS_gettid);
    return ::fcntl(fd, F_SETOWN_EX, &owner);
}
static int host_inotify_init1(int flags) { return ::inotify_init1(flags); }
static int host_inotify_add_watch(int fd, const char* path, uint32_t mask) {
    return ::inotify_add_watch(fd, path, mask);
}
static int host_inotify_rm_watch(int fd, int wd) { return ::inotify_rm_watch(fd, wd); }
#else
static int no_notices() {
    errno = ENOSYS;
    return -1;
}
static int host_own_signals(int) { return no_notices(); }
static int host_inotify_init1(int) { return no_notices(); }
static int host_inotify_add_watch(int, const char*, uint32_t) { return no_notices(); }
static int host_inotify_rm_watch(int, int) { return no_notices(); }
#endif

const host_calls_rec host_calls_default = {
#define HOST_CALL_DEFAULT(name, host, ret, params) host,
    HOST_CALLS(HOST_CALL_DEFAULT)
#undef HOST_CALL_DEFAULT
};

host_calls_rec host_calls = host_calls_default;

void reset_host_calls() { host_calls = host_calls_default; }

const host_call_entry host_call_entries[] = {
#define HOST_CALL_ENTRY(name, host, ret, params) \
    {#name, reinterpret_cast<void**>(&host_calls.name), reinterpret_cast<void*>(host_calls_default.name)},
    HOST_CALLS(HOST_CALL_ENTRY)
#undef HOST_CALL_ENTRY
};
const size_t host_call_count = sizeof host_call_entries / sizeof host_call_entries[0];
