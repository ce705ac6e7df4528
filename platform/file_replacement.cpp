// Replacing a file whole: the new version is written to a temporary file
// beside the file it replaces and renamed over it only when complete.
//
// What it promises: until plat_install returns 0, the file at the path is
// the old one, whole, whatever happens to the program (a failed write, a
// signal, a crash) or to the machine (a power loss); after it returns 0,
// it is the new one, also after a power loss.  To that end the new file
// is written, made durable (fsync), renamed over the old, and the folder
// holding both is made durable too (fsync), so that the rename is on the
// disk before the program goes on.  A temporary file left by a crash or a
// power loss is no harm: its name ("TARGET.PID-N.part") never stands for
// the target.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/faults.h"
#include "platform/file_slots.h"
#include "platform/host_calls.h"
#include "platform/host_files.h"

// A replacement is written in pieces of this size, two buffers of it: the
// host's page cache takes one large write at a fraction of the cost of
// many small ones (bench/kalmidx/README.md), and 2 MiB is still little
// memory.
const size_t REPLACEMENT_BUFFER_SIZE = 1024 * 1024;

// The path a symbolic link chain ends at (the link's own folder is where a
// relative target is taken from), or path itself when it is no link.  The
// final file need not exist.  False when the chain is too long or a name
// does not fit.
static bool final_target(const char* path, char* out, size_t out_size) {
    if (strlen(path) >= out_size) return false;
    strcpy(out, path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (host_calls.lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char link[1024];
        ssize_t n = host_calls.readlink(out, link, sizeof link - 1);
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
    if (plat_resolve_path(dos_path, path, sizeof path) != 0) {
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
    if (host_calls.stat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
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
        int n = snprintf(of->temp_path, sizeof of->temp_path, "%s.%ld-%d.part", target, (long)getpid(), attempt);
        if (n < 0 || (size_t)n >= sizeof of->temp_path) {
            errno = ENAMETOOLONG;
            break;
        }
        fd = host_calls.open(of->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        int e = errno;
        free(buf);
        free(spare);
        free_file(of);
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

bool is_replacement(const open_file* of) { return of && of->kind == FILE_WRITE && of->temp_path[0] != 0; }

void discard_replacement(open_file* of) {
    finish_write_behind(of);
    free(of->data);
    free(of->spare);
    if (of->fd >= 0) host_calls.close(of->fd);
    host_calls.unlink(of->temp_path);
    free_file(of);
}

// Makes the folder holding path durable, so that a rename in it survives
// a power loss.  A folder that cannot be synced (not every file system
// lets one be) leaves the rename done but perhaps not yet on the disk.
static void sync_folder_of(const char* path) {
    char dir[1024];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(dir, ".");
    } else {
        size_t n = slash == path ? 1 : (size_t)(slash - path);
        memcpy(dir, path, n);
        dir[n] = 0;
    }
    int fd = host_calls.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    host_calls.fsync(fd);
    host_calls.close(fd);
}

int plat_install(plat_file f) {
    open_file* of = file_of(f);
    if (!is_replacement(of)) return -1;
    bool ok = !fault_count_call(&plat_faults.close_calls, &plat_faults.close_fail_at);
    if (!flush_writes(of)) ok = false;
    if (ok && host_calls.fsync(of->fd) != 0) ok = false;
    if (ok && host_calls.close(of->fd) != 0) ok = false;
    of->fd = -1;
    if (ok && host_calls.rename(of->temp_path, of->target_path) != 0) ok = false;
    if (!ok) {
        int e = errno;
        discard_replacement(of);
        errno = e;
        return -1;
    }
    sync_folder_of(of->target_path);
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

void plat_files_remove_temporaries() {
    for (int i = 0; i < MAX_OPEN_FILES; i++)
        if (files[i].kind == FILE_WRITE && files[i].temp_path[0] != 0) host_calls.unlink(files[i].temp_path);
}
