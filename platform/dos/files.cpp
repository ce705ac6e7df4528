// The files of the host seam on DOS: INT 21h handles behind a read buffer
// of each file.  Paths are used exactly as the programs write them
// ("a:\kalmor\kalmor.txt"): DOS resolves drive, folders and case itself.
// A replacement is written into NAME.$$$ beside its target and renamed
// over it by plat_install.
#include "platform/dos/dos_calls.h"
#include "platform/dos/dos_host.h"
#include "platform/platform.h"

#include <cstring>

namespace {

// The viewer holds its text, its index and, for a moment, its
// configuration; kalmidx its text and its index.
const int MAX_FILES = 4;
// A read fetches this much from DOS at once: a look-up reads a few bytes
// at each of some 20 places, so a larger buffer would only cost time on a
// floppy; a pass of kalmidx needs no more to keep DOS busy.
const uint16_t READ_BUFFER = 4096;
// The largest piece of a write: DOS takes at most 65,535 bytes a call.
const uint16_t WRITE_PIECE = 32768;
const int PATH_SIZE = 80;  // DOS's own limit for a path is 64 bytes

struct dos_file {
    int used;
    uint16_t handle;
    int replacement;       // writes go to temp_path, installed over path
    int failed;            // a write failed: every later one fails, the close reports it
    int read_failed;       // a read failed: the file reads as ended from there on
    int64_t position;      // what the program sees
    int64_t buffer_start;  // the file position of buffer[0]; -1: nothing held
    uint16_t buffer_length;
    char path[PATH_SIZE];
    char temp_path[PATH_SIZE];
};

// The records are named directly, so they stay below 64 KB; their buffers
// are far, reached through buffer_of only.
dos_file files[MAX_FILES];
unsigned char file_buffers[MAX_FILES][READ_BUFFER] __attribute__((section(".far_bss.file_buffers")));
unsigned char* buffer_of(int f) {
    unsigned char(*far)[READ_BUFFER] = file_buffers;
    asm(""
        : "+r"(far));  // through a register: never a 16-bit displacement
    return far[f];
}

int last_error = 0;

dos_file* file_of(plat_file f) {
    if (f < 0 || f >= MAX_FILES || !files[f].used) return nullptr;
    return &files[f];
}

// Open (3Dh) or create (3Ch) through function ax; returns the handle or
// -1 with last_error set.
int dos_open(const char* path, uint16_t ax) {
    dos_regs r = dos_call(ax);
    dos_set_ds_dx(&r, path);
    dos_int21(&r);
    if (r.flags & DOS_CARRY) {
        last_error = (int)(r.eax & 0xFFFF);
        return -1;
    }
    return (int)(r.eax & 0xFFFF);
}

void dos_close(uint16_t handle) {
    dos_regs r = dos_call(0x3E00);
    r.ebx = handle;
    dos_int21(&r);
}

int dos_delete(const char* path) {
    dos_regs r = dos_call(0x4100);
    dos_set_ds_dx(&r, path);
    dos_int21(&r);
    return (r.flags & DOS_CARRY) ? -1 : 0;
}

int dos_rename(const char* from, const char* to) {
    dos_regs r = dos_call(0x5600);
    dos_set_ds_dx(&r, from);
    uint16_t seg, off;
    dos_far(to, &seg, &off);
    r.es = seg;
    r.edi = off;
    dos_int21(&r);
    return (r.flags & DOS_CARRY) ? -1 : 0;
}

// Moves the DOS file pointer (whence 0 from the start, 2 from the end);
// returns the new position or -1.
int64_t dos_seek(uint16_t handle, uint8_t whence, uint32_t position) {
    dos_regs r = dos_call((uint16_t)(0x4200 | whence));
    r.ebx = handle;
    r.ecx = position >> 16;
    r.edx = position & 0xFFFF;
    dos_int21(&r);
    if (r.flags & DOS_CARRY) return -1;
    return (int64_t)(((r.edx & 0xFFFF) << 16) | (r.eax & 0xFFFF));
}

// Read (3Fh) or write (40h) of n bytes at p; returns the count or -1.
long dos_transfer(uint8_t function, uint16_t handle, const void* p, uint16_t n) {
    dos_regs r = dos_call((uint16_t)(function << 8));
    r.ebx = handle;
    r.ecx = n;
    dos_set_ds_dx(&r, p);
    dos_int21(&r);
    if (r.flags & DOS_CARRY) return -1;
    return (long)(r.eax & 0xFFFF);
}

// The bytes from the file's position on, read into its buffer when the
// buffer does not hold them: points *data at them and returns how many
// (0 at the end of the file or on a read error).  Moves no position.
uint16_t held_bytes(int f, const unsigned char** data) {
    dos_file* d = &files[f];
    const int64_t at = d->position - d->buffer_start;
    if (d->buffer_start < 0 || at < 0 || at >= d->buffer_length) {
        d->buffer_start = -1;
        d->buffer_length = 0;
        if (d->read_failed || d->position > 0x7FFFFFFF) return 0;
        const long got = dos_seek(d->handle, 0, (uint32_t)d->position) < 0
                             ? -1
                             : dos_transfer(0x3F, d->handle, buffer_of(f), READ_BUFFER);
        if (got < 0) d->read_failed = 1;  // a failing disk: the critical-error handler said fail
        if (got <= 0) return 0;
        d->buffer_start = d->position;
        d->buffer_length = (uint16_t)got;
    }
    const uint16_t from = (uint16_t)(d->position - d->buffer_start);
    *data = buffer_of(f) + from;
    return (uint16_t)(d->buffer_length - from);
}

plat_file new_file(const char* path, int handle) {
    if (handle < 0) return PLAT_NO_FILE;
    if (std::strlen(path) >= PATH_SIZE) {
        dos_close((uint16_t)handle);
        return PLAT_NO_FILE;
    }
    for (int i = 0; i < MAX_FILES; ++i) {
        if (files[i].used) continue;
        dos_file& f = files[i];
        std::memset(&f, 0, sizeof f);
        f.used = 1;
        f.handle = (uint16_t)handle;
        f.buffer_start = -1;
        std::strcpy(f.path, path);
        return i;
    }
    dos_close((uint16_t)handle);
    last_error = 4;  // too many open files
    return PLAT_NO_FILE;
}

}  // namespace

// A DOS path is the host's own path.
int plat_resolve_path(const char* dos_path, char* out, size_t out_size) {
    if (std::strlen(dos_path) + 1 > out_size) {
        if (out_size) out[0] = '\0';
        return -1;
    }
    std::strcpy(out, dos_path);
    return 0;
}

plat_file plat_open_read(const char* dos_path) { return new_file(dos_path, dos_open(dos_path, 0x3D00)); }

plat_file plat_create(const char* dos_path) { return new_file(dos_path, dos_open(dos_path, 0x3C00)); }

plat_file plat_create_replacement(const char* dos_path) {
    // NAME.$$$ beside the target: its name without the extension
    char temp[PATH_SIZE];
    if (std::strlen(dos_path) + 5 > sizeof temp) return PLAT_NO_FILE;
    std::strcpy(temp, dos_path);
    char* dot = nullptr;
    for (char* p = temp; *p; ++p) {
        if (*p == '.') dot = p;
        if (*p == '\\' || *p == ':') dot = nullptr;
    }
    if (dot) *dot = '\0';
    std::strcat(temp, ".$$$");
    const plat_file f = new_file(dos_path, dos_open(temp, 0x3C00));
    if (f == PLAT_NO_FILE) return f;
    files[f].replacement = 1;
    std::strcpy(files[f].temp_path, temp);
    return f;
}

// DOS runs one program at a time: no other writer can be in the folder,
// and nothing puts a pair in place in two renames here.
int plat_lock_dictionary(const char*) { return 0; }

int plat_install(plat_file f) {
    dos_file* d = file_of(f);
    if (!d || !d->replacement) return -1;
    dos_close(d->handle);
    d->used = 0;
    if (d->failed) {
        dos_delete(d->temp_path);
        return -1;
    }
    dos_delete(d->path);  // DOS renames only onto a free name
    if (dos_rename(d->temp_path, d->path) != 0) {
        dos_delete(d->temp_path);
        return -1;
    }
    return 0;
}

int plat_discard(plat_file f) {
    dos_file* d = file_of(f);
    if (!d || !d->replacement) return -1;
    dos_close(d->handle);
    dos_delete(d->temp_path);
    d->used = 0;
    return 0;
}

int plat_read_byte(plat_file f) {
    if (!file_of(f)) return -1;
    const unsigned char* data;
    if (held_bytes(f, &data) == 0) return -1;
    files[f].position++;
    return data[0];
}

size_t plat_read(plat_file f, void* buf, size_t n) {
    if (!file_of(f)) return 0;
    size_t done = 0;
    while (done < n) {
        const unsigned char* data;
        size_t got = held_bytes(f, &data);
        if (got == 0) break;
        if (got > n - done) got = n - done;
        std::memcpy((unsigned char*)buf + done, data, got);
        done += got;
        files[f].position += (int64_t)got;
    }
    return done;
}

int plat_read4(plat_file f, unsigned char out[4]) {
    dos_file* d = file_of(f);
    if (!d) return -1;
    const int64_t at = d->position;
    if (plat_read(f, out, 4) != 4) {
        d->position = at;
        return -1;
    }
    return 0;
}

size_t plat_read_view(plat_file f, const unsigned char** data, size_t max) {
    if (!file_of(f)) return 0;
    size_t got = held_bytes(f, data);
    if (got > max) got = max;
    files[f].position += (int64_t)got;
    return got;
}

// Nothing is held in memory whole: the look-up reads through the calls
// above.
const unsigned char* plat_file_bytes(plat_file, int64_t* size) {
    if (size) *size = 0;
    return nullptr;
}

int plat_file_bytes_intact(plat_file f) { return file_of(f) != nullptr; }

int plat_read_failed(plat_file f) { return file_of(f) && files[f].read_failed; }

// DOS runs one program at a time: nothing rewrites a file while it is open.
int plat_file_changed(plat_file) { return 0; }
int plat_file_may_have_changed(plat_file) { return 1; }

int plat_write(plat_file f, const void* buf, size_t n) {
    dos_file* d = file_of(f);
    if (!d || d->failed) return -1;
    const unsigned char* p = (const unsigned char*)buf;
    while (n > 0) {
        const uint16_t piece = n > WRITE_PIECE ? WRITE_PIECE : (uint16_t)n;
        if (dos_transfer(0x40, d->handle, p, piece) != piece) {  // a full disk writes less
            d->failed = 1;
            return -1;
        }
        p += piece;
        n -= piece;
    }
    return 0;
}

int plat_seek(plat_file f, int64_t pos) {
    dos_file* d = file_of(f);
    if (!d || pos < 0) return -1;
    d->position = pos;
    return 0;
}

int64_t plat_seek_end(plat_file f) {
    dos_file* d = file_of(f);
    if (!d) return -1;
    const int64_t size = dos_seek(d->handle, 2, 0);
    if (size < 0) return -1;
    d->position = size;
    d->buffer_start = -1;  // the file may have changed since it was read
    return size;
}

int plat_close(plat_file f) {
    dos_file* d = file_of(f);
    if (!d) return -1;
    if (d->replacement) return plat_discard(f);
    dos_close(d->handle);
    d->used = 0;
    return d->failed ? -1 : 0;
}

void dos_close_all_files() {
    for (int i = 0; i < MAX_FILES; ++i) {
        if (!files[i].used) continue;
        if (files[i].replacement) plat_discard(i);
        else plat_close(i);
    }
}

const char* dos_last_file_error() {
    switch (last_error) {
    case 0: return "";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 15: return "invalid drive";
    default: return "DOS error";
    }
}
