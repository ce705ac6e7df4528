// The fault points of the host seam: the calls of platform.h that the
// hooks of platform/test_hooks.h wrap to make one of them fail.  Each of
// those plat_ calls goes through its entry here; the entries start as
// the platform's own calls, which look for no fault.  Shared by the
// memory and file halves of platform/ and by nothing outside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

struct fault_points_rec {
    void* (*alloc)(size_t n);
    int (*read_byte)(plat_file f);
    size_t (*read)(plat_file f, void* buf, size_t n);
    int (*read4)(plat_file f, unsigned char out[4]);
    size_t (*read_view)(plat_file f, const unsigned char** data, size_t max);
    const unsigned char* (*file_bytes)(plat_file f, int64_t* size);
    int (*write)(plat_file f, const void* buf, size_t n);
    int (*close)(plat_file f);
    int (*install)(plat_file f);
};
extern fault_points_rec fault_points;

// The platform's own calls, which the entries start as.
void* alloc_block(size_t n);
int mapped_read_byte(plat_file f);
size_t mapped_read(plat_file f, void* buf, size_t n);
int mapped_read4(plat_file f, unsigned char out[4]);
size_t mapped_read_view(plat_file f, const unsigned char** data, size_t max);
const unsigned char* mapped_file_bytes(plat_file f, int64_t* size);
int buffered_write(plat_file f, const void* buf, size_t n);
int close_file(plat_file f);
int install_replacement(plat_file f);

// For a write fault: from now on every write of f fails, as on a full
// disk, and its close says so; what was written before is kept.  False
// when f is no file open for writing.
bool fail_writes(plat_file f);
// Whether plat_close or plat_install of f counts as a close for the close
// fault: f is open, and no replacement that plat_close would discard.
bool counts_as_close(plat_file f, bool installing);
