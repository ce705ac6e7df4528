// Reading a file from memory: the whole file is mapped at open, so reading
// a byte, four bytes, a view or seeking costs no host call.
//
// A file may shrink under its mapping (another program rewrites it); the
// pages past its new end then fault, and the fault handler maps zero pages
// in their place and marks the file, whose next read learns its new size.
// Zero bytes are dropped by every reader of dictionary lines, so a read
// that ran into the vanished part ends where the file ends now.  A page
// the file still holds but the host cannot read (a failing disk, a network
// file system gone) faults the same way: that is a read error, and the
// file then reads as ended for good (plat_read_failed).  A pass that must
// have read one version of the file whole asks plat_file_changed at its
// end: the file its path names now must be the one opened, of the same
// size and modification time.
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>

#include "platform/faults.h"
#include "platform/file_reading.h"
#include "platform/file_slots.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"

// A pass through plat_read_view gives back the pages behind it in steps
// of this size: large enough that the madvise calls cost nothing beside
// the scan, small enough that the resident set stays a few MiB.
const int64_t RELEASE_STEP = 2 * 1024 * 1024;
// After this many bytes of views that follow each other, a pass has
// plainly begun, and the helper thread brings the pages of the next
// POPULATE_STEP in ahead of it, never more than POPULATE_AHEAD past the
// position: most of the pass's page faults are then taken off it
// (bench/kalmidx/README.md), the resident window grows by POPULATE_AHEAD
// and a step only, and a look-up's short views never start it.
const int64_t SEQUENTIAL_RUN = 1024 * 1024;
const int64_t POPULATE_STEP = 2 * 1024 * 1024;
const int64_t POPULATE_AHEAD = 4 * 1024 * 1024;
// A mapping is advised random access from its start: a look-up touches a
// page of the index and a page of the text at each step of its
// bisection, and with the host's usual advice each of those faults reads
// a whole read-ahead window (several MiB) about its page
// (bench/cold_lookup).  Once views that follow each other reach PASS_RUN
// bytes, the rest of the mapping goes back to the host's usual advice
// for the pass, and a view elsewhere makes the whole mapping random
// again.  A look-up's views, a line or a headword each, never come near
// PASS_RUN, and a pass reads no more than that a page at a time.  The
// usual advice, not sequential: with the helper thread bringing pages in
// ahead, a pass over a text not in memory took 2.5 times as long advised
// sequential (bench/cold_lookup/README.md).
const int64_t PASS_RUN = 64 * 1024;

// ------------------------------------------------ faults on a mapping

bool plat_files_take_fault(const void* addr) {
    const unsigned char* a = (const unsigned char*)addr;
    const long page = page_size();
    for (int i = 0; i < MAX_OPEN_FILES; i++) {
        open_file* of = &files[i];
        if (of->kind != FILE_MAPPED || !of->data || of->mapped <= 0) continue;
        unsigned char* start = of->data;
        unsigned char* end = start + (of->mapped + page - 1) / page * page;
        if (a < start || a >= end) continue;
        // The file still holds the byte: the host could not read it.
        struct stat st;
        if (host_calls.fstat(of->fd, &st) != 0 || st.st_size > a - start) of->read_error = 1;
        unsigned char* from = start + (a - start) / page * page;
        void* z = host_calls.mmap(from, (size_t)(end - from), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                                  -1, 0);
        if (z == MAP_FAILED) return false;
        of->faulted = 1;
        return true;
    }
    return false;
}

// Maps a regular file's current size; leaves it unmapped (reads find the
// end at once) when it is empty.  False when the file cannot be looked at
// or mapped.
static bool map_file(open_file* of) {
    struct stat st;
    if (host_calls.fstat(of->fd, &st) != 0) return false;
    of->data = nullptr;
    of->size = 0;
    of->mapped = 0;
    of->released = 0;
    of->view_end = 0;
    of->run_start = 0;
    of->populated = 0;
    of->pass = false;
    of->faulted = 0;
    if (st.st_size <= 0) return true;
    void* m = host_calls.mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, of->fd, 0);
    if (m == MAP_FAILED) return false;
    host_calls.madvise(m, (size_t)st.st_size, MADV_RANDOM);  // a hint: a refusal changes nothing
    of->data = (unsigned char*)m;
    of->size = st.st_size;
    of->mapped = st.st_size;
    return true;
}

static void unmap_file(open_file* of) {
    if (of->data) host_calls.munmap(of->data, (size_t)of->mapped);
    of->data = nullptr;
    of->size = 0;
    of->mapped = 0;
}

// After a fault on its mapping: a file that shrank is mapped again as it
// is now, so that what is still there reads as it is and what is gone
// reads as the end of the file; a file the host could not read reads as
// ended.  Views handed out before are no longer valid, as after any other
// call on the file.
static void take_fault(open_file* of) {
    unmap_file(of);
    if (of->read_error || !map_file(of)) {
        of->faulted = 0;
        unmap_file(of);
    }
}

void close_mapped(open_file* of) {
    forget_notices(of);
    unmap_file(of);
    host_calls.close(of->fd);
}

// ------------------------------------------------------------ opening

// Opens a host path for reading when it names a regular file (following
// symbolic links).  O_NONBLOCK keeps a FIFO or a device from stalling the
// open; what is not a regular file is closed again at once.  The host
// descriptor and *st, or -1.
static int open_regular(const char* path, struct stat* st) {
    int fd = host_calls.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (host_calls.fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        host_calls.close(fd);
        errno = EINVAL;  // "not a regular file"
        return -1;
    }
    return fd;
}

static plat_file open_mapped(const char* path) {
    if (strlen(path) >= HOST_PATH_MAX) {
        errno = ENAMETOOLONG;
        return PLAT_NO_FILE;
    }
    int slot = free_slot();
    if (slot < 0) {
        errno = EMFILE;
        return PLAT_NO_FILE;
    }
    struct stat st;
    int fd = open_regular(path, &st);
    if (fd < 0) return PLAT_NO_FILE;
    open_file* of = &files[slot];
    free_file(of);
    of->fd = fd;
    if (!map_file(of)) {
        const int e = errno;
        host_calls.close(fd);
        free_file(of);
        errno = e;
        return PLAT_NO_FILE;
    }
    of->kind = FILE_MAPPED;
    // What plat_file_changed compares with: the file as it was opened, not
    // as a fault mapped it again since.
    std::memcpy(of->path, path, strlen(path) + 1);
    of->opened_dev = st.st_dev;
    of->opened_ino = st.st_ino;
    of->opened_size = st.st_size;
    of->opened_mtime = st.st_mtim;
    return slot;
}

plat_file plat_open_read(const char* dos_path) {
    char path[HOST_PATH_MAX];
    if (plat_resolve_path(dos_path, path, sizeof path) != 0) return PLAT_NO_FILE;
    return open_mapped(path);
}

plat_file plat_open_read_host(const char* host_path) { return open_mapped(host_path); }

int plat_file_changed(plat_file f) {
    const open_file* of = file_of(f);
    if (!of || of->kind != FILE_MAPPED) return 1;
    struct stat st;
    if (host_calls.stat(of->path, &st) != 0) return 1;
    return st.st_dev != of->opened_dev || st.st_ino != of->opened_ino || st.st_size != of->opened_size ||
           st.st_mtim.tv_sec != of->opened_mtime.tv_sec || st.st_mtim.tv_nsec != of->opened_mtime.tv_nsec;
}

// ------------------------------------------------------------ reading

// Points *data at up to max bytes at the position of a file open for
// reading, without moving it; returns the count (0 at the end).
static size_t readable_at(open_file* of, const unsigned char** data, size_t max) {
    if (of->kind != FILE_MAPPED) return 0;
    if (of->faulted) take_fault(of);
    if (of->pos >= of->size) return 0;
    int64_t left = of->size - of->pos;
    size_t n = (int64_t)max < left ? max : (size_t)left;
    *data = of->data + of->pos;
    return n;
}

int mapped_read_byte(plat_file f) {
    open_file* of = file_of(f);
    if (!of) return -1;
    if (of->kind == FILE_MAPPED && of->pos < of->size && !of->faulted) {
        const unsigned char b = of->data[of->pos];
        // A fault on that byte gave a zero and marked the file: read again
        // from the file as it is now.  The fence keeps the flag's load
        // after the byte's.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (!of->faulted) {
            of->pos++;
            return b;
        }
    }
    const unsigned char* p;
    if (readable_at(of, &p, 1) == 0) return -1;
    const unsigned char b = p[0];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (of->faulted) return mapped_read_byte(f);
    of->pos++;
    return b;
}

size_t mapped_read_view(plat_file f, const unsigned char** data, size_t max) {
    open_file* of = file_of(f);
    if (!of || !data || max == 0 || of->kind != FILE_MAPPED) return 0;
    if (of->faulted) take_fault(of);
    if (of->data) {
        // The views handed out before this one are no longer valid, so
        // the pages wholly before the position can go (a later read of
        // them faults them in again from the page cache).
        const int64_t page = (int64_t)page_size();
        // Never past the mapping: the range must hold only this file's pages.
        const int64_t within = of->pos < 0 ? 0 : (of->pos < of->size ? of->pos : of->size);
        const int64_t upto = within / page * page;
        if (upto - of->released >= RELEASE_STEP) {
            host_calls.madvise(of->data + of->released, (size_t)(upto - of->released), MADV_DONTNEED);
            of->released = upto;
        }
        if (of->pos != of->view_end) {
            of->run_start = of->pos;
            of->populated = upto;
            if (of->pass) {
                host_calls.madvise(of->data, (size_t)of->mapped, MADV_RANDOM);
                of->pass = false;
            }
        }
        if (!of->pass && of->pos - of->run_start >= PASS_RUN && upto < of->mapped) {
            host_calls.madvise(of->data + upto, (size_t)(of->mapped - upto), MADV_NORMAL);
            of->pass = true;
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
    return n;
}

const unsigned char* mapped_file_bytes(plat_file f, int64_t* size) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_MAPPED) return nullptr;
    if (of->faulted) take_fault(of);
    if (!of->data) return nullptr;
    *size = of->size;
    return of->data;
}

int plat_read_failed(plat_file f) {
    open_file* of = file_of(f);
    return of && of->kind == FILE_MAPPED && of->read_error;
}

int plat_file_bytes_intact(plat_file f) {
    open_file* of = file_of(f);
    // The flag's load must come after the loads of the bytes it vouches for.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return of && of->kind == FILE_MAPPED && !of->faulted && !of->read_error;
}

size_t mapped_read(plat_file f, void* buf, size_t n) {
    open_file* of = file_of(f);
    if (!of || !buf) return 0;
    size_t done = 0;
    while (done < n) {
        const unsigned char* p;
        size_t got = readable_at(of, &p, n - done);
        if (got == 0) break;
        memcpy((unsigned char*)buf + done, p, got);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (of->faulted) continue;  // copy again from the file as it is now
        of->pos += (int64_t)got;
        done += got;
    }
    return done;
}

// Four bytes or nothing: on failure the position is left where it was.
int mapped_read4(plat_file f, unsigned char out[4]) {
    open_file* of = file_of(f);
    if (!of || !out || of->kind != FILE_MAPPED) return -1;
    if (of->faulted) take_fault(of);
    if (of->pos < 0 || of->size - of->pos < 4) return -1;
    memcpy(out, of->data + of->pos, 4);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (of->faulted) return mapped_read4(f, out);  // the file shrank under the copy
    of->pos += 4;
    return 0;
}

int plat_seek(plat_file f, int64_t pos) {
    open_file* of = file_of(f);
    if (!of || pos < 0 || of->kind != FILE_MAPPED) return -1;
    of->pos = pos;  // past the end is allowed; reads there find the end
    return 0;
}

int64_t plat_seek_end(plat_file f) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_MAPPED) return -1;
    if (of->faulted) take_fault(of);
    of->pos = of->size;
    return of->size;
}
