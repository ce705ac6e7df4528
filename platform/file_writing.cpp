// Writing a file through a buffer: writes collect in memory and go out
// when the buffer is full and on close.  A failed write is remembered, so
// that close reports it.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>

#include "platform/faults.h"
#include "platform/file_slots.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"

const size_t WRITE_BUFFER_SIZE = 64 * 1024;  // one write(2) per 64 KiB of output

bool write_all(int fd, const unsigned char* p, size_t n) {
    while (n > 0) {
        ssize_t w = host_calls.write(fd, p, n);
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

bool flush_writes(open_file* of) {
    finish_write_behind(of);
    if (of->buf_len == 0) return !of->failed;
    if (!of->failed && !write_all(of->fd, of->data, of->buf_len)) of->failed = true;
    of->buf_len = 0;
    return !of->failed;
}

// At the end of the program: what was written to files left open is kept;
// a replacement that was never installed is removed, its target unchanged.
void plat_flush_all_files() {
    for (int i = 0; i < MAX_OPEN_FILES; i++) {
        if (files[i].kind != FILE_WRITE) continue;
        if (is_replacement(&files[i])) {
            host_calls.unlink(files[i].rep.temp_path);
            forget_temporary(files[i].rep.temp_path);
            files[i].rep.temp_path[0] = 0;
        } else {
            flush_writes(&files[i]);
        }
    }
}

// A program that ends without closing keeps what it wrote, as the host
// system would keep it for an open handle (and removes a replacement it
// never installed).
void flush_at_exit_once() {
    static bool registered = false;
    if (!registered) {
        registered = true;
        atexit(plat_flush_all_files);
    }
}

plat_file plat_create(const char* dos_path) {
    char path[1024];
    if (plat_resolve_path(dos_path, path, sizeof path) != 0) return PLAT_NO_FILE;
    int slot = free_slot();
    if (slot < 0) return PLAT_NO_FILE;
    flush_at_exit_once();
    unsigned char* buf = page_aligned_buffer(WRITE_BUFFER_SIZE);
    if (!buf) return PLAT_NO_FILE;
    int fd = host_calls.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        free(buf);
        return PLAT_NO_FILE;
    }
    open_file* of = &files[slot];
    free_file(of);
    of->kind = FILE_WRITE;
    of->fd = fd;
    of->data = buf;
    of->buf_cap = WRITE_BUFFER_SIZE;
    return slot;
}

bool fail_writes(plat_file f) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_WRITE) return false;
    flush_writes(of);  // what was written before is kept
    of->failed = true;
    return true;
}

int buffered_write(plat_file f, const void* buf, size_t n) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_WRITE) return -1;
    if (of->failed) return -1;
    if (n == 0) return 0;
    if (!buf) return -1;
    const unsigned char* p = (const unsigned char*)buf;
    if (of->spare) {  // a replacement: full buffers are written behind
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
    if (of->buf_len + n <= of->buf_cap) {
        memcpy(of->data + of->buf_len, p, n);
        of->buf_len += n;
        if (of->buf_len == of->buf_cap && !flush_writes(of)) return -1;
        return 0;
    }
    if (!flush_writes(of)) return -1;
    if (n >= of->buf_cap) {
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

bool close_written(open_file* of) {
    bool ok = flush_writes(of);
    free(of->data);
    if (host_calls.close(of->fd) != 0) ok = false;
    return ok;
}
