// A replacement as a file of the file layer (plat_create_replacement):
// written through a pair of buffers behind the caller (write_behind.cpp),
// put in place whole by plat_install (platform/replacement.h says what
// that promises).
#include <cerrno>
#include <cstdlib>

#include "platform/faults.h"
#include "platform/file_slots.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"

// A replacement is written in pieces of this size, two buffers of it: the
// host's page cache takes one large write at a fraction of the cost of
// many small ones (bench/kalmidx/README.md), and 2 MiB is still little
// memory.
const size_t REPLACEMENT_BUFFER_SIZE = 1024 * 1024;

plat_file plat_create_replacement(const char* dos_path) {
    char path[REPLACEMENT_PATH_SIZE];
    if (plat_resolve_path(dos_path, path, sizeof path) != 0) {
        errno = ENAMETOOLONG;
        return PLAT_NO_FILE;
    }
    int slot = free_slot();
    if (slot < 0) {
        errno = EMFILE;
        return PLAT_NO_FILE;
    }
    flush_at_exit_once();
    unsigned char* buf = page_aligned_buffer(REPLACEMENT_BUFFER_SIZE);
    unsigned char* spare = page_aligned_buffer(REPLACEMENT_BUFFER_SIZE);
    open_file* of = &files[slot];
    free_file(of);
    if (!buf || !spare || replacement_open(&of->rep, path) != 0) {
        const int e = buf && spare ? errno : ENOMEM;
        free(buf);
        free(spare);
        free_file(of);
        errno = e;
        return PLAT_NO_FILE;
    }
    of->fd = of->rep.fd;
    of->data = buf;
    of->spare = spare;
    of->buf_cap = REPLACEMENT_BUFFER_SIZE;
    of->kind = FILE_WRITE;
    return slot;
}

bool is_replacement(const open_file* of) { return of && of->kind == FILE_WRITE && of->rep.temp_path[0] != 0; }

void discard_replacement(open_file* of) {
    finish_write_behind(of);
    free(of->data);
    free(of->spare);
    of->rep.fd = of->fd;
    replacement_discard(&of->rep);
    free_file(of);
}

int install_replacement(plat_file f) {
    open_file* of = file_of(f);
    if (!is_replacement(of)) return -1;
    bool ok = flush_writes(of);
    of->rep.fd = of->fd;
    of->fd = -1;
    if (ok && replacement_complete(&of->rep) != 0) ok = false;
    if (ok && replacement_put_in_place(&of->rep) != 0) ok = false;
    if (!ok) {
        int e = errno;
        discard_replacement(of);
        errno = e;
        return -1;
    }
    free(of->data);
    free(of->spare);
    free_file(of);
    return 0;
}

int plat_discard(plat_file f) {
    open_file* of = file_of(f);
    if (!is_replacement(of)) return -1;
    discard_replacement(of);
    return 0;
}
