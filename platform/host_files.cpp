// Files by fixed DOS path, on a POSIX host.
//
// A DOS path "x:\dir\name" maps to "dir/name" under the current directory
// (see plat_resolve_path).  Only regular files are opened for reading.
// They are served from memory: the whole file is mapped at open, so
// reading a byte, four bytes, a view or seeking costs no system call.  A
// file may shrink under its mapping (another program rewrites it); the
// pages past its new end then fault, and the fault handler maps zero pages
// in their place and marks the file, whose next read learns its new size.
// Zero bytes are dropped by every reader of dictionary lines, so a read
// that ran into the vanished part ends where the file ends now.  A file
// opened for one pass (plat_open_pass), or one that cannot be mapped, is
// read through a buffer with read(2), which never faults.  Writes collect
// in a buffer and go out with write(2) when it is full, on a seek and on
// close.  A failed write is remembered, so that close reports it.  A
// replacement (plat_create_replacement) is written behind its caller: a
// full buffer goes to a writer thread while the caller fills another.
#include "platform/faults.h"
#include "platform/host_files.h"
#include "platform/host_signals.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// ----------------------------------------------------------- counters

static long file_syscalls = 0;

long plat_file_syscalls() { return file_syscalls; }

// The number of bytes, of want, that a read may still deliver.
static size_t read_allowance(size_t want) {
    if (!plat_faults.read_limited) return want;
    return (size_t)fault_read_allowance((long)want);
}

static void spend_reads(size_t n) { fault_spend_reads((long)n); }

// ------------------------------------------------------- path mapping

static unsigned char lower_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

static bool same_ignoring_case(const char* a, const char* b) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (; *x && *y; x++, y++)
        if (lower_ascii(*x) != lower_ascii(*y)) return false;
    return *x == *y;
}

// A DOS file name component as it may reach the host: not empty, not "."
// or "..", and free of the host's separator and of control bytes.
static bool component_ok(const char* c, size_t n) {
    if (n == 0 || n > 255) return false;
    if ((n == 1 && c[0] == '.') || (n == 2 && c[0] == '.' && c[1] == '.')) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = (unsigned char)c[i];
        if (b < 0x20 || b == '/' || b == 0x7F) return false;
    }
    return true;
}

// Finds the entry of directory dir that component name stands for: the
// exact name when it is there, else among the names equal ignoring case
// the smallest in byte order (so the choice does not depend on the order
// of the directory).  Writes it into found; false when there is none.
static bool match_entry(const char* dir, const char* name, char* found, size_t found_size) {
    file_syscalls++;
    DIR* d = opendir(dir);
    if (!d) return false;
    bool have = false;
    bool exact = false;
    struct dirent* e;
    while ((e = readdir(d)) != nullptr) {
        const char* n = e->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
        if (strcmp(n, name) == 0) {
            exact = true;
            break;
        }
        if (same_ignoring_case(n, name) && strlen(n) < found_size &&
            (!have || strcmp(n, found) < 0)) {
            strcpy(found, n);
            have = true;
        }
    }
    file_syscalls += 2;  // reading the entries and closing
    closedir(d);
    if (exact) {
        if (strlen(name) >= found_size) return false;
        strcpy(found, name);
        return true;
    }
    return have;
}

int plat_resolve_path(const char* dos_path, int creating, char* out, size_t out_size) {
    if (!dos_path || !out || out_size == 0) return -1;
    out[0] = 0;
    const unsigned char* p = (const unsigned char*)dos_path;
    bool drive = ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z');
    if (!drive || p[1] != ':' || p[2] != '\\') return -1;
    const char* rest = dos_path + 3;
    if (*rest == 0) return -1;

    size_t used = 0;
    while (true) {
        const char* end = strchr(rest, '\\');
        size_t n = end ? (size_t)(end - rest) : strlen(rest);
        if (!component_ok(rest, n)) return -1;
        char name[256];
        memcpy(name, rest, n);
        name[n] = 0;

        // The directory searched is what is resolved so far ("." at first).
        char found[256];
        bool ok = match_entry(used ? out : ".", name, found, sizeof found);
        if (!ok) {
            // Missing: a created file (or any missing part) takes the
            // lower-case name; opening it will fail where it must.
            for (size_t i = 0; i < n; i++) found[i] = (char)lower_ascii((unsigned char)name[i]);
            found[n] = 0;
        }
        (void)creating;
        size_t len = strlen(found);
        size_t need = used + (used ? 1 : 0) + len + 1;
        if (need > out_size) {
            out[0] = 0;
            return -1;
        }
        if (used) out[used++] = '/';
        memcpy(out + used, found, len + 1);
        used += len;
        if (!end) break;
        rest = end + 1;
    }
    return 0;
}

// --------------------------------------------------------- open files

const int MAX_OPEN_FILES = 16;
const size_t WRITE_BUFFER_SIZE = 64 * 1024;  // one write(2) per 64 KiB of output
// A replacement is written in pieces of this size, two buffers of it: the
// host's page cache takes one large write at a fraction of the cost of
// many small ones (measured with a 52 MiB index: a quarter of kalmidx's
// time at 64 KiB), and 2 MiB is still little memory.
const size_t REPLACEMENT_BUFFER_SIZE = 1024 * 1024;
// Files read by one pass, or that cannot be mapped, go through a buffer of
// this size: big enough that read(2) costs little beside the copy, small
// enough to stay in the processor's cache while it is scanned.
const size_t READ_BUFFER_SIZE = 256 * 1024;

enum file_kind { FILE_FREE,
                 FILE_MAPPED,
                 FILE_STREAM,
                 FILE_WRITE };

struct open_file {
    file_kind kind;
    int fd;  // kept open while the file is, to learn its size again
    // Mapped: data/size is the whole file, pos the position in it; mapped
    // is the length of the mapping (size at the last mapping, 0: none).
    // Stream: data is the read buffer holding buf_len bytes of the file
    // from file position buf_start; pos is the position in the file.
    unsigned char* data;
    int64_t size;
    int64_t pos;
    int64_t buf_start;
    size_t buf_len;
    // Write: data is the write buffer holding buf_len bytes not yet
    // written, buf_cap bytes long; failed is set once a write could not be
    // completed.  A replacement also has spare, a second buffer of the same
    // size, and in_flight while the writer thread has a buffer of it.
    bool failed;
    size_t buf_cap;
    unsigned char* spare;
    bool in_flight;
    // Mapped: bytes from the start whose pages plat_read_view has given
    // back, so that a pass over a large file keeps only a window resident.
    int64_t released;
    int64_t mapped;
    // Mapped: where the last view ended, where the run of views that each
    // began where the one before ended started, and how far the helper
    // thread was asked to bring the pages in ahead of that run.
    int64_t view_end;
    int64_t run_start;
    int64_t populated;
    // Mapped: set by the fault handler when a page of the mapping was past
    // the file's end; the next read maps the file again at its new size.
    volatile sig_atomic_t shrunk;
    // Write: a new version of a file, written under temp_path and renamed
    // to target_path by plat_install; both empty for other files.
    char temp_path[1024];
    char target_path[1024];
};

// A pass through plat_read_view gives back the pages behind it in steps
// of this size: large enough that the madvise calls cost nothing beside
// the scan, small enough that the resident set stays a few MiB.
const int64_t RELEASE_STEP = 2 * 1024 * 1024;
// After this many bytes of views that follow each other, a pass has
// plainly begun, and the helper thread brings the pages of the next
// POPULATE_STEP in ahead of it, never more than POPULATE_AHEAD past the
// position: most of the pass's page faults are then taken off it (they
// were a fifth of kalmidx's time), the resident window grows by
// POPULATE_AHEAD and a step only, and a look-up's short views never start it.
const int64_t SEQUENTIAL_RUN = 1024 * 1024;
const int64_t POPULATE_STEP = 2 * 1024 * 1024;
const int64_t POPULATE_AHEAD = 4 * 1024 * 1024;

static open_file files[MAX_OPEN_FILES];

// The buffers that read(2) and write(2) copy into and out of start on a
// page: the host's copy runs several times slower into a buffer that is
// not aligned to its cache lines (measured: 16 bytes off a page, 1.4 GB/s
// instead of 10).  Released with free().
static unsigned char* page_aligned_buffer(size_t n) {
    return (unsigned char*)aligned_alloc(4096, (n + 4095) / 4096 * 4096);
}

static open_file* file_of(plat_file f) {
    if (f < 0 || f >= MAX_OPEN_FILES || files[f].kind == FILE_FREE) return nullptr;
    return &files[f];
}

static int free_slot() {
    for (int i = 0; i < MAX_OPEN_FILES; i++)
        if (files[i].kind == FILE_FREE) return i;
    return -1;
}

static bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        file_syscalls++;
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

// ------------------------------------------------ the helper thread
// One helper thread for the process.  It writes behind: with one buffer
// at a time, it writes the buffer at the file's position and starts the
// host's write-back of it, so that neither the copy into the page cache
// nor the write-back that a replacing rename forces is left for the
// caller, who touches the file's descriptor only when no buffer of it is
// with the helper.  And it reads ahead: it brings the pages of a range of
// a mapping in, a hint that it may drop or find unmapped by then (a range
// past a file's end is refused, never faults).
struct writer_rec {
    pthread_mutex_t lock;
    pthread_cond_t changed;  // a buffer was handed over, or written
    bool started;
    bool busy;   // a buffer is with the writer
    bool taken;  // and the writer has begun on it
    bool ok;     // the last buffer was written whole
    int fd;
    const unsigned char* buf;
    size_t len;
    open_file* owner;
    bool populate;  // a range is waiting to be brought in
    unsigned char* populate_at;
    size_t populate_len;
};

static writer_rec writer = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, false, false, false, true,
                            -1, nullptr, 0, nullptr, false, nullptr, 0};

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older hosts refuse it, and nothing is lost
#endif

static void* writer_main(void*) {
    pthread_mutex_lock(&writer.lock);
    for (;;) {
        while (!writer.busy && !writer.populate) pthread_cond_wait(&writer.changed, &writer.lock);
        if (!writer.busy) {
            unsigned char* at = writer.populate_at;
            const size_t len = writer.populate_len;
            writer.populate = false;
            pthread_mutex_unlock(&writer.lock);
            madvise(at, len, MADV_POPULATE_READ);
            pthread_mutex_lock(&writer.lock);
            continue;
        }
        const int fd = writer.fd;
        const unsigned char* p = writer.buf;
        size_t n = writer.len;
        writer.taken = true;
        pthread_mutex_unlock(&writer.lock);
        const off_t at = lseek(fd, 0, SEEK_CUR);
        const size_t len = n;
        bool ok = true;
        while (n > 0) {
            ssize_t w = write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            p += w;
            n -= (size_t)w;
        }
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        if (ok && at >= 0) sync_file_range(fd, at, (off_t)len, SYNC_FILE_RANGE_WRITE);
#else
        (void)at;
        (void)len;
#endif
        pthread_mutex_lock(&writer.lock);
        writer.ok = ok;
        writer.busy = false;
        pthread_cond_broadcast(&writer.changed);
    }
    return nullptr;
}

// A child of fork has no writer thread; it starts its own when it needs one.
static void writer_after_fork() {
    pthread_mutex_init(&writer.lock, nullptr);
    pthread_cond_init(&writer.changed, nullptr);
    writer.started = false;
    writer.busy = false;
    writer.owner = nullptr;
    writer.populate = false;
}

// Starts the writer thread once, with every signal blocked in it, so that
// the program's signal handlers run in the caller's thread only.
static bool writer_running() {
    if (writer.started) return true;
    static bool at_fork_set = false;
    if (!at_fork_set) {
        pthread_atfork(nullptr, nullptr, writer_after_fork);
        at_fork_set = true;
    }
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    bool ok = pthread_create(&t, nullptr, writer_main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!ok) return false;
    pthread_detach(t);
    writer.started = true;
    return true;
}

// Asks the helper to bring in the pages of [at, at + len), in place of a
// range it has not started on; nothing when it cannot run.
static void populate_behind(unsigned char* at, size_t len) {
    if (!writer_running()) return;
    file_syscalls++;
    pthread_mutex_lock(&writer.lock);
    writer.populate_at = at;
    writer.populate_len = len;
    writer.populate = true;
    pthread_cond_broadcast(&writer.changed);
    pthread_mutex_unlock(&writer.lock);
}

// Waits until the writer has no buffer of of; a failed write marks of.
// A buffer the writer has not begun on (its thread has had no processor
// yet, on a busy machine) is taken back and written here instead, so
// that writing behind never costs more than writing at once.
static void finish_write_behind(open_file* of) {
    if (!of->in_flight) return;
    pthread_mutex_lock(&writer.lock);
    if (writer.busy && !writer.taken && writer.owner == of) {
        const unsigned char* p = writer.buf;
        const size_t n = writer.len;
        writer.busy = false;
        writer.owner = nullptr;
        pthread_mutex_unlock(&writer.lock);
        of->in_flight = false;
        if (!write_all(of->fd, p, n)) of->failed = true;
        return;
    }
    while (writer.busy) pthread_cond_wait(&writer.changed, &writer.lock);
    if (writer.owner == of && !writer.ok) of->failed = true;
    writer.owner = nullptr;
    pthread_mutex_unlock(&writer.lock);
    of->in_flight = false;
}

static bool flush_writes(open_file* of) {
    if (of->kind != FILE_WRITE) return !of->failed;
    finish_write_behind(of);
    if (of->buf_len == 0) return !of->failed;
    if (!of->failed && !write_all(of->fd, of->data, of->buf_len)) of->failed = true;
    of->buf_len = 0;
    return !of->failed;
}

// Hands of's full buffer to the writer and goes on with the spare one;
// written at once where the thread cannot run.  False once a write of of
// has failed.
static bool write_behind(open_file* of) {
    for (int i = 0; i < MAX_OPEN_FILES; i++) finish_write_behind(&files[i]);
    if (of->failed) return false;
    if (!writer_running()) return flush_writes(of);
    file_syscalls++;
    pthread_mutex_lock(&writer.lock);
    writer.fd = of->fd;
    writer.buf = of->data;
    writer.len = of->buf_len;
    writer.owner = of;
    writer.ok = true;
    writer.taken = false;
    writer.busy = true;
    pthread_cond_broadcast(&writer.changed);
    pthread_mutex_unlock(&writer.lock);
    of->in_flight = true;
    unsigned char* next = of->spare;
    of->spare = of->data;
    of->data = next;
    of->buf_len = 0;
    return true;
}

// At the end of the program: what was written to files left open is kept;
// a replacement that was never installed is removed, its target unchanged.
void plat_flush_all_files() {
    for (int i = 0; i < MAX_OPEN_FILES; i++) {
        if (files[i].kind != FILE_WRITE) continue;
        if (files[i].temp_path[0] != 0) {
            unlink(files[i].temp_path);
            files[i].temp_path[0] = 0;
        } else {
            flush_writes(&files[i]);
        }
    }
}

// ------------------------------------------------ faults on a mapping

static long page_size() {
    static long size = 0;
    if (size == 0) size = sysconf(_SC_PAGESIZE);
    return size;
}

bool plat_files_take_fault(const void* addr) {
    const unsigned char* a = (const unsigned char*)addr;
    const long page = page_size();
    for (int i = 0; i < MAX_OPEN_FILES; i++) {
        open_file* of = &files[i];
        if (of->kind != FILE_MAPPED || !of->data || of->mapped <= 0) continue;
        unsigned char* start = of->data;
        unsigned char* end = start + (of->mapped + page - 1) / page * page;
        if (a < start || a >= end) continue;
        unsigned char* from = start + (a - start) / page * page;
        void* z = mmap(from, (size_t)(end - from), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (z == MAP_FAILED) return false;
        of->shrunk = 1;
        return true;
    }
    return false;
}

// Maps a regular file's current size; leaves it unmapped (reads find the
// end at once) when it is empty or cannot be mapped.  False when the file
// cannot even be looked at.
static bool map_file(open_file* of) {
    struct stat st;
    file_syscalls++;
    if (fstat(of->fd, &st) != 0) return false;
    of->data = nullptr;
    of->size = 0;
    of->mapped = 0;
    of->released = 0;
    of->view_end = 0;
    of->run_start = 0;
    of->populated = 0;
    of->shrunk = 0;
    if (st.st_size <= 0) return true;
    file_syscalls++;
    void* m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, of->fd, 0);
    if (m == MAP_FAILED) return false;
    of->data = (unsigned char*)m;
    of->size = st.st_size;
    of->mapped = st.st_size;
    return true;
}

static void unmap_file(open_file* of) {
    if (of->data) {
        file_syscalls++;
        munmap(of->data, (size_t)of->mapped);
    }
    of->data = nullptr;
    of->mapped = 0;
}

// After a fault on its mapping: the file is mapped again as it is now, so
// that what is still there reads as it is and what is gone reads as the
// end of the file.  Views handed out before are no longer valid, as after
// any other call on the file.
static void remap_shrunk(open_file* of) {
    unmap_file(of);
    if (!map_file(of)) {
        of->data = nullptr;
        of->size = 0;
        of->mapped = 0;
    }
}

// ------------------------------------------------------------ opening

// Opens a host path for reading when it names a regular file (following
// symbolic links).  O_NONBLOCK keeps a FIFO or a device from stalling the
// open; what is not a regular file is closed again at once.  The host
// descriptor, or -1.
static int open_regular(const char* path) {
    file_syscalls++;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    file_syscalls++;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file_syscalls++;
        close(fd);
        errno = EINVAL;  // "not a regular file"
        return -1;
    }
    // Reads of a regular file never wait anyway; blocking mode is what
    // the read(2) path expects.
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

static plat_file open_for_reading(const char* dos_path, bool mapped) {
    char path[1024];
    if (plat_resolve_path(dos_path, 0, path, sizeof path) != 0) return PLAT_NO_FILE;
    int slot = free_slot();
    if (slot < 0) return PLAT_NO_FILE;
    int fd = open_regular(path);
    if (fd < 0) return PLAT_NO_FILE;
    open_file* of = &files[slot];
    memset(of, 0, sizeof *of);
    of->fd = fd;
    if (mapped) {
        plat_catch_bus_faults();
        if (map_file(of)) {
            of->kind = FILE_MAPPED;
            return slot;
        }
    }
    struct stat st;
    file_syscalls++;
    unsigned char* buf = page_aligned_buffer(READ_BUFFER_SIZE);
    if (!buf || fstat(fd, &st) != 0) {
        free(buf);
        file_syscalls++;
        close(fd);
        memset(of, 0, sizeof *of);
        return PLAT_NO_FILE;
    }
    of->kind = FILE_STREAM;
    of->data = buf;
    of->size = st.st_size;
    return slot;
}

plat_file plat_open_read(const char* dos_path) { return open_for_reading(dos_path, true); }

plat_file plat_open_pass(const char* dos_path) { return open_for_reading(dos_path, false); }

// A program that ends without closing keeps what it wrote, as the host
// system would keep it for an open handle (and removes a replacement it
// never installed).
static void flush_at_exit_once() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(plat_flush_all_files);
    }
}

plat_file plat_create(const char* dos_path) {
    char path[1024];
    if (plat_resolve_path(dos_path, 1, path, sizeof path) != 0) return PLAT_NO_FILE;
    int slot = free_slot();
    if (slot < 0) return PLAT_NO_FILE;
    flush_at_exit_once();
    unsigned char* buf = page_aligned_buffer(WRITE_BUFFER_SIZE);
    if (!buf) return PLAT_NO_FILE;
    file_syscalls++;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        free(buf);
        return PLAT_NO_FILE;
    }
    open_file* of = &files[slot];
    memset(of, 0, sizeof *of);
    of->kind = FILE_WRITE;
    of->fd = fd;
    of->data = buf;
    of->buf_cap = WRITE_BUFFER_SIZE;
    return slot;
}

// ------------------------------------------------ replacing a file whole

// The path a symbolic link chain ends at (the link's own folder is where a
// relative target is taken from), or path itself when it is no link.  The
// final file need not exist.  False when the chain is too long or a name
// does not fit.
static bool final_target(const char* path, char* out, size_t out_size) {
    if (strlen(path) >= out_size) return false;
    strcpy(out, path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        file_syscalls++;
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[1024];
        file_syscalls++;
        ssize_t n = readlink(out, link, sizeof link - 1);
        if (n < 0 || (size_t)n >= sizeof link - 1) return false;
        link[n] = 0;
        if (link[0] == '/') {
            if ((size_t)n >= out_size) return false;
            strcpy(out, link);
            continue;
        }
        char* slash = strrchr(out, '/');
        size_t dir_len = slash ? (size_t)(slash - out) + 1 : 0;
        if (dir_len + (size_t)n >= out_size) return false;
        memmove(out + dir_len, link, (size_t)n + 1);
    }
    errno = ELOOP;
    return false;
}

plat_file plat_create_replacement(const char* dos_path) {
    char path[1024];
    if (plat_resolve_path(dos_path, 1, path, sizeof path) != 0) {
        errno = ENAMETOOLONG;
        return PLAT_NO_FILE;
    }
    int slot = free_slot();
    if (slot < 0) {
        errno = EMFILE;
        return PLAT_NO_FILE;
    }
    char target[1024];
    if (!final_target(path, target, sizeof target)) return PLAT_NO_FILE;
    // A file that is there but cannot be replaced (a folder, a device) is
    // refused before anything is written.
    struct stat st;
    file_syscalls++;
    if (stat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return PLAT_NO_FILE;
    }
    flush_at_exit_once();
    unsigned char* buf = page_aligned_buffer(REPLACEMENT_BUFFER_SIZE);
    unsigned char* spare = page_aligned_buffer(REPLACEMENT_BUFFER_SIZE);
    if (!buf || !spare) {
        free(buf);
        free(spare);
        errno = ENOMEM;
        return PLAT_NO_FILE;
    }
    // Beside the target, so that the rename stays within one file system;
    // O_EXCL so that no other file is ever written through this name.
    open_file* of = &files[slot];
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        int n = snprintf(of->temp_path, sizeof of->temp_path, "%s.%ld-%d.part", target,
                         (long)getpid(), attempt);
        if (n < 0 || (size_t)n >= sizeof of->temp_path) {
            errno = ENAMETOOLONG;
            break;
        }
        file_syscalls++;
        fd = open(of->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int e = errno;
        free(buf);
        free(spare);
        memset(of, 0, sizeof *of);
        errno = e;
        return PLAT_NO_FILE;
    }
    strcpy(of->target_path, target);
    of->fd = fd;
    of->data = buf;
    of->spare = spare;
    of->buf_cap = REPLACEMENT_BUFFER_SIZE;
    of->kind = FILE_WRITE;  // last: the signal handler looks at kind first
    return slot;
}

// Closes a replacement and removes its temporary file; the target is left
// as it was.
static void discard_replacement(open_file* of) {
    finish_write_behind(of);
    free(of->data);
    free(of->spare);
    if (of->fd >= 0) {
        file_syscalls++;
        close(of->fd);
    }
    file_syscalls++;
    unlink(of->temp_path);
    memset(of, 0, sizeof *of);
    of->kind = FILE_FREE;
}

static bool is_replacement(const open_file* of) {
    return of && of->kind == FILE_WRITE && of->temp_path[0] != 0;
}

int plat_install(plat_file f) {
    open_file* of = file_of(f);
    if (!is_replacement(of)) return -1;
    bool ok = !fault_count_call(&plat_faults.close_calls, &plat_faults.close_fail_at);
    if (!flush_writes(of)) ok = false;
    file_syscalls++;
    if (ok && close(of->fd) != 0) ok = false;
    of->fd = -1;
    file_syscalls++;
    if (ok && rename(of->temp_path, of->target_path) != 0) ok = false;
    if (!ok) {
        int e = errno;
        discard_replacement(of);
        errno = e;
        return -1;
    }
    free(of->data);
    free(of->spare);
    memset(of, 0, sizeof *of);
    of->kind = FILE_FREE;
    return 0;
}

int plat_discard(plat_file f) {
    open_file* of = file_of(f);
    if (!is_replacement(of)) return -1;
    discard_replacement(of);
    return 0;
}

void plat_files_remove_temporaries() {
    for (int i = 0; i < MAX_OPEN_FILES; i++)
        if (files[i].kind == FILE_WRITE && files[i].temp_path[0] != 0) unlink(files[i].temp_path);
}

// Stream files: makes the read buffer hold the byte at of->pos, reading
// from the file as needed.  False at the end of the file or on an error.
static bool stream_fill(open_file* of) {
    if (of->pos >= of->buf_start && of->pos < of->buf_start + (int64_t)of->buf_len) return true;
    if (of->pos != of->buf_start + (int64_t)of->buf_len) {
        file_syscalls++;
        if (lseek(of->fd, of->pos, SEEK_SET) < 0) return false;
    }
    while (true) {
        file_syscalls++;
        ssize_t r = read(of->fd, of->data, READ_BUFFER_SIZE);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0 && of->size < 0) of->size = of->pos;
            of->buf_start = of->pos;
            of->buf_len = 0;
            return false;
        }
        of->buf_start = of->pos;
        of->buf_len = (size_t)r;
        return true;
    }
}

// Points *data at up to max bytes at the position of a file open for
// reading, without moving it; returns the count (0 at the end).
static size_t readable_at(open_file* of, const unsigned char** data, size_t max) {
    if (of->kind == FILE_MAPPED) {
        if (of->shrunk) remap_shrunk(of);
        if (of->pos >= of->size) return 0;
        int64_t left = of->size - of->pos;
        size_t n = (int64_t)max < left ? max : (size_t)left;
        *data = of->data + of->pos;
        return read_allowance(n);
    }
    if (of->kind == FILE_STREAM) {
        if (!stream_fill(of)) return 0;
        size_t off = (size_t)(of->pos - of->buf_start);
        size_t left = of->buf_len - off;
        size_t n = max < left ? max : left;
        *data = of->data + off;
        return read_allowance(n);
    }
    return 0;
}

int plat_read_byte(plat_file f) {
    open_file* of = file_of(f);
    if (!of) return -1;
    if (of->kind == FILE_MAPPED && of->pos < of->size && !plat_faults.read_limited && !of->shrunk) {
        const unsigned char b = of->data[of->pos];
        // A fault on that byte gave a zero and marked the file: read again
        // from the file as it is now.  The fence keeps the flag's load
        // after the byte's.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!of->shrunk) {
            of->pos++;
            return b;
        }
    }
    const unsigned char* p;
    if (readable_at(of, &p, 1) == 0) return -1;
    const unsigned char b = p[0];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (of->shrunk) return plat_read_byte(f);
    of->pos++;
    spend_reads(1);
    return b;
}

size_t plat_read_view(plat_file f, const unsigned char** data, size_t max) {
    open_file* of = file_of(f);
    if (!of || !data || max == 0) return 0;
    if (of->kind == FILE_MAPPED && of->shrunk) remap_shrunk(of);
    if (of->kind == FILE_MAPPED && of->data) {
        // The views handed out before this one are no longer valid, so
        // the pages wholly before the position can go (a later read of
        // them faults them in again from the page cache).
        const int64_t page = (int64_t)page_size();
        // Never past the mapping: the range must hold only this file's pages.
        const int64_t within = of->pos < 0 ? 0 : (of->pos < of->size ? of->pos : of->size);
        const int64_t upto = within / page * page;
        if (upto - of->released >= RELEASE_STEP) {
            file_syscalls++;
            madvise(of->data + of->released, (size_t)(upto - of->released), MADV_DONTNEED);
            of->released = upto;
        }
        if (of->pos != of->view_end) {
            of->run_start = of->pos;
            of->populated = upto;
        }
        if (of->pos - of->run_start >= SEQUENTIAL_RUN && of->populated < of->size &&
            of->populated - of->pos < POPULATE_AHEAD) {
            const int64_t from = of->populated > upto ? of->populated : upto;
            const int64_t to = from + POPULATE_STEP < of->size ? from + POPULATE_STEP : of->size;
            populate_behind(of->data + from, (size_t)(to - from));
            of->populated = to;
        }
    }
    size_t n = readable_at(of, data, max);
    of->pos += (int64_t)n;
    of->view_end = of->pos;
    spend_reads(n);
    return n;
}

const unsigned char* plat_file_bytes(plat_file f, int64_t* size) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_MAPPED || plat_faults.read_limited) return nullptr;
    if (of->shrunk) remap_shrunk(of);
    if (!of->data) return nullptr;
    *size = of->size;
    return of->data;
}

int plat_file_bytes_intact(plat_file f) {
    open_file* of = file_of(f);
    // The flag's load must come after the loads of the bytes it vouches for.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return of && of->kind == FILE_MAPPED && !of->shrunk;
}

size_t plat_read(plat_file f, void* buf, size_t n) {
    open_file* of = file_of(f);
    if (!of || !buf) return 0;
    size_t done = 0;
    while (done < n) {
        const unsigned char* p;
        size_t got = readable_at(of, &p, n - done);
        if (got == 0) break;
        memcpy((unsigned char*)buf + done, p, got);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (of->kind == FILE_MAPPED && of->shrunk) continue;  // copy again from the file as it is now
        of->pos += (int64_t)got;
        spend_reads(got);
        done += got;
    }
    return done;
}

// Four bytes or nothing: on failure the position is left where it was.
int plat_read4(plat_file f, unsigned char out[4]) {
    open_file* of = file_of(f);
    if (!of || !out) return -1;
    if (of->kind == FILE_MAPPED) {
        if (of->shrunk) remap_shrunk(of);
        if (of->pos < 0 || of->size - of->pos < 4 || read_allowance(4) < 4) return -1;
        memcpy(out, of->data + of->pos, 4);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (of->shrunk) return plat_read4(f, out);  // the file shrank under the copy
        of->pos += 4;
        spend_reads(4);
        return 0;
    }
    if (of->kind != FILE_STREAM) return -1;
    if (read_allowance(4) < 4) return -1;
    int64_t start = of->pos;
    long budget = plat_faults.read_budget;
    if (plat_read(f, out, 4) == 4) return 0;
    of->pos = start;
    plat_faults.read_budget = budget;
    return -1;
}

int plat_write(plat_file f, const void* buf, size_t n) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_WRITE) return -1;
    if (fault_count_call(&plat_faults.write_calls, &plat_faults.write_fail_at)) {
        // As a full disk would: what was written before is kept.
        flush_writes(of);
        of->failed = true;
    }
    if (of->failed) return -1;
    if (n == 0) return 0;
    if (!buf) return -1;
    const unsigned char* p = (const unsigned char*)buf;
    if (of->spare) {
        while (n > 0) {
            size_t room = of->buf_cap - of->buf_len;
            size_t take = n < room ? n : room;
            memcpy(of->data + of->buf_len, p, take);
            of->buf_len += take;
            p += take;
            n -= take;
            if (of->buf_len == of->buf_cap && !write_behind(of)) return -1;
        }
        return 0;
    }
    if (of->buf_len + n <= WRITE_BUFFER_SIZE) {
        memcpy(of->data + of->buf_len, p, n);
        of->buf_len += n;
        if (of->buf_len == WRITE_BUFFER_SIZE && !flush_writes(of)) return -1;
        return 0;
    }
    if (!flush_writes(of)) return -1;
    if (n >= WRITE_BUFFER_SIZE) {
        if (!write_all(of->fd, p, n)) {
            of->failed = true;
            return -1;
        }
        return 0;
    }
    memcpy(of->data, p, n);
    of->buf_len = n;
    return 0;
}

int plat_seek(plat_file f, int64_t pos) {
    open_file* of = file_of(f);
    if (!of || pos < 0) return -1;
    if (of->kind == FILE_WRITE) {
        if (!flush_writes(of)) return -1;
        file_syscalls++;
        return lseek(of->fd, pos, SEEK_SET) < 0 ? -1 : 0;
    }
    of->pos = pos;  // past the end is allowed; reads there find the end
    return 0;
}

int64_t plat_seek_end(plat_file f) {
    open_file* of = file_of(f);
    if (!of) return -1;
    if (of->kind == FILE_WRITE) {
        if (!flush_writes(of)) return -1;
        file_syscalls++;
        off_t e = lseek(of->fd, 0, SEEK_END);
        return e < 0 ? -1 : (int64_t)e;
    }
    if (of->kind == FILE_MAPPED && of->shrunk) remap_shrunk(of);
    if (of->kind == FILE_STREAM && of->size < 0) {
        // A pipe or device: its end is known only once it has been read.
        while (true) {
            of->pos = of->buf_start + (int64_t)of->buf_len;
            if (!stream_fill(of)) break;
        }
        if (of->size < 0) return -1;
    }
    of->pos = of->size;
    return of->size;
}

int plat_close(plat_file f) {
    open_file* of = file_of(f);
    if (!of) return -1;
    if (is_replacement(of)) {  // never installed: the target stays as it was
        discard_replacement(of);
        return 0;
    }
    bool ok = !fault_count_call(&plat_faults.close_calls, &plat_faults.close_fail_at);
    if (of->kind == FILE_WRITE) {
        if (!flush_writes(of)) ok = false;
        free(of->data);
    } else if (of->kind == FILE_MAPPED) {
        unmap_file(of);
    } else {
        free(of->data);
    }
    if (of->fd >= 0) {
        file_syscalls++;
        if (close(of->fd) != 0 && of->kind == FILE_WRITE) ok = false;
    }
    memset(of, 0, sizeof *of);
    of->kind = FILE_FREE;
    return ok ? 0 : -1;
}
