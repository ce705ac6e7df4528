// The open files: handles, slots and the close every kind shares.
#include "platform/file_slots.h"
#include "platform/faults.h"

#include <cstdlib>
#include <cstring>

#include <unistd.h>

open_file files[MAX_OPEN_FILES];

open_file* file_of(plat_file f) {
    if (f < 0 || f >= MAX_OPEN_FILES || files[f].kind == FILE_FREE) return nullptr;
    return &files[f];
}

int free_slot() {
    for (int i = 0; i < MAX_OPEN_FILES; i++)
        if (files[i].kind == FILE_FREE) return i;
    return -1;
}

void free_file(open_file* of) {
    memset(of, 0, sizeof *of);
    of->kind = FILE_FREE;
}

long page_size() {
    static long size = 0;
    if (size == 0) size = sysconf(_SC_PAGESIZE);
    return size;
}

// The buffers that read(2) and write(2) copy into and out of start on a
// page: the host's copy runs several times slower into a buffer that is
// not aligned to its cache lines (bench/kalmidx/README.md).
unsigned char* page_aligned_buffer(size_t n) {
    return (unsigned char*)aligned_alloc(4096, (n + 4095) / 4096 * 4096);
}

int close_file(plat_file f) {
    open_file* of = file_of(f);
    if (!of) return -1;
    if (is_replacement(of)) {  // never installed: the target stays as it was
        discard_replacement(of);
        return 0;
    }
    bool ok = true;
    if (of->kind == FILE_MAPPED) close_mapped(of);
    else if (!close_written(of)) ok = false;
    free_file(of);
    return ok ? 0 : -1;
}

bool counts_as_close(plat_file f, bool installing) {
    const open_file* of = file_of(f);
    return of && is_replacement(of) == installing;
}

// The calls of platform.h that a fault can be injected into, through
// their entries (platform/faults.h).
int plat_read_byte(plat_file f) { return fault_points.read_byte(f); }
size_t plat_read(plat_file f, void* buf, size_t n) { return fault_points.read(f, buf, n); }
int plat_read4(plat_file f, unsigned char out[4]) { return fault_points.read4(f, out); }
size_t plat_read_view(plat_file f, const unsigned char** data, size_t max) {
    return fault_points.read_view(f, data, max);
}
const unsigned char* plat_file_bytes(plat_file f, int64_t* size) { return fault_points.file_bytes(f, size); }
int plat_write(plat_file f, const void* buf, size_t n) { return fault_points.write(f, buf, n); }
int plat_close(plat_file f) { return fault_points.close(f); }
int plat_install(plat_file f) { return fault_points.install(f); }
