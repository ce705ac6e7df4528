// Files by fixed DOS path, on a POSIX host.
//
// A DOS path "x:\dir\name" maps to "dir/name" under the current directory
// (see plat_resolve_path).  Files open for reading are served from memory:
// the whole file is mapped at open, so reading a byte, four bytes, a view
// or seeking costs no system call; when mapping is impossible (a pipe, a
// device) the file is read through a buffer with read(2).  Writes collect
// in a buffer and go out with write(2) when it is full, on a seek and on
// close.  A failed write is remembered, so that close reports it.
#include "platform/faults.h"
#include "platform/host_files.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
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
    file_syscalls += 2;   // reading the entries and closing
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
const size_t WRITE_BUFFER_SIZE = 64 * 1024;   // one write(2) per 64 KiB of output
const size_t READ_BUFFER_SIZE = 64 * 1024;    // for files that cannot be mapped

enum file_kind { FILE_FREE, FILE_MAPPED, FILE_STREAM, FILE_WRITE };

struct open_file {
    file_kind kind;
    int fd;                    // -1 for a mapped file (closed after mapping)
    // Mapped: data/size is the whole file, pos the position in it.
    // Stream: data is the read buffer holding buf_len bytes of the file
    // from file position buf_start; pos is the position in the file.
    unsigned char* data;
    int64_t size;
    int64_t pos;
    int64_t buf_start;
    size_t buf_len;
    // Write: data is the write buffer holding buf_len bytes not yet
    // written; failed is set once a write could not be completed.
    bool failed;
    // Mapped: bytes from the start whose pages plat_read_view has given
    // back, so that a pass over a large file keeps only a window resident.
    int64_t released;
};

// A pass through plat_read_view gives back the pages behind it in steps
// of this size: large enough that the madvise calls cost nothing beside
// the scan, small enough that the resident set stays a few MiB.
const int64_t RELEASE_STEP = 4 * 1024 * 1024;

static open_file files[MAX_OPEN_FILES];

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

static bool flush_writes(open_file* of) {
    if (of->kind != FILE_WRITE || of->buf_len == 0) return !of->failed;
    if (!of->failed && !write_all(of->fd, of->data, of->buf_len)) of->failed = true;
    of->buf_len = 0;
    return !of->failed;
}

void plat_flush_all_files() {
    for (int i = 0; i < MAX_OPEN_FILES; i++)
        if (files[i].kind == FILE_WRITE) flush_writes(&files[i]);
}

plat_file plat_open_read(const char* dos_path) {
    char path[1024];
    if (plat_resolve_path(dos_path, 0, path, sizeof path) != 0) return PLAT_NO_FILE;
    int slot = free_slot();
    if (slot < 0) return PLAT_NO_FILE;
    file_syscalls++;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return PLAT_NO_FILE;
    struct stat st;
    file_syscalls++;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        file_syscalls++;
        close(fd);
        return PLAT_NO_FILE;
    }
    open_file* of = &files[slot];
    memset(of, 0, sizeof *of);
    if (S_ISREG(st.st_mode)) {
        if (st.st_size == 0) {
            file_syscalls++;
            close(fd);
            of->kind = FILE_MAPPED;
            of->fd = -1;
            of->data = nullptr;
            of->size = 0;
            return slot;
        }
        file_syscalls++;
        void* m = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (m != MAP_FAILED) {
            file_syscalls++;
            close(fd);
            of->kind = FILE_MAPPED;
            of->fd = -1;
            of->data = (unsigned char*)m;
            of->size = st.st_size;
            return slot;
        }
    }
    unsigned char* buf = (unsigned char*)malloc(READ_BUFFER_SIZE);
    if (!buf) {
        file_syscalls++;
        close(fd);
        return PLAT_NO_FILE;
    }
    of->kind = FILE_STREAM;
    of->fd = fd;
    of->data = buf;
    of->size = S_ISREG(st.st_mode) ? st.st_size : -1;   // -1: not known until the end
    return slot;
}

plat_file plat_create(const char* dos_path) {
    char path[1024];
    if (plat_resolve_path(dos_path, 1, path, sizeof path) != 0) return PLAT_NO_FILE;
    int slot = free_slot();
    if (slot < 0) return PLAT_NO_FILE;
    static bool flush_at_exit = false;
    if (!flush_at_exit) {
        // A program that ends without closing keeps what it wrote, as the
        // host system would keep it for an open handle.
        flush_at_exit = true;
        atexit(plat_flush_all_files);
    }
    unsigned char* buf = (unsigned char*)malloc(WRITE_BUFFER_SIZE);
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
    return slot;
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
    if (of->kind == FILE_MAPPED && of->pos < of->size && !plat_faults.read_limited)
        return of->data[of->pos++];
    const unsigned char* p;
    if (readable_at(of, &p, 1) == 0) return -1;
    of->pos++;
    spend_reads(1);
    return p[0];
}

size_t plat_read_view(plat_file f, const unsigned char** data, size_t max) {
    open_file* of = file_of(f);
    if (!of || !data || max == 0) return 0;
    if (of->kind == FILE_MAPPED && of->data) {
        // The views handed out before this one are no longer valid, so
        // the pages wholly before the position can go (a later read of
        // them faults them in again from the page cache).
        static const int64_t page = (int64_t)sysconf(_SC_PAGESIZE);
        // Never past the mapping: the range must hold only this file's pages.
        const int64_t within = of->pos < 0 ? 0 : (of->pos < of->size ? of->pos : of->size);
        const int64_t upto = within / page * page;
        if (upto - of->released >= RELEASE_STEP) {
            file_syscalls++;
            madvise(of->data + of->released, (size_t)(upto - of->released), MADV_DONTNEED);
            of->released = upto;
        }
    }
    size_t n = readable_at(of, data, max);
    of->pos += (int64_t)n;
    spend_reads(n);
    return n;
}

const unsigned char* plat_file_bytes(plat_file f, int64_t* size) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_MAPPED || !of->data || plat_faults.read_limited) return nullptr;
    *size = of->size;
    return of->data;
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
        if (of->pos < 0 || of->size - of->pos < 4 || read_allowance(4) < 4) return -1;
        memcpy(out, of->data + of->pos, 4);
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
    of->pos = pos;   // past the end is allowed; reads there find the end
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
    bool ok = !fault_count_call(&plat_faults.close_calls, &plat_faults.close_fail_at);
    if (of->kind == FILE_WRITE) {
        if (!flush_writes(of)) ok = false;
        free(of->data);
    } else if (of->kind == FILE_MAPPED) {
        if (of->data) {
            file_syscalls++;
            munmap(of->data, (size_t)of->size);
        }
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
