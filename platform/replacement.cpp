// Replacing a file whole: the temporary file beside its target, its
// durability, the rename, and the registry a signal handler empties.
#include "platform/replacement.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_calls.h"

namespace {

// Every replacement open at once (16 files of the file layer, kalmprep's
// two and its copy of the old text), with room to spare.
const int MAX_TEMPORARIES = 24;
const char* volatile temporaries[MAX_TEMPORARIES];

// Whether the link (lstat'ed as link) at path may be followed, by the rule
// the kernel's protected_symlinks applies to opening through it: the link
// is the user's, or its folder is not both sticky and world-writable, or
// the folder's owner owns the link too.  So a link someone else planted
// in a shared folder such as /tmp does not make a replacement land where
// that someone chose.
bool may_follow(const char* path, const struct stat& link) {
    if (link.st_uid == geteuid()) return true;
    char dir[REPLACEMENT_PATH_SIZE];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(dir, ".");
    } else {
        const size_t n = slash == path ? 1 : (size_t)(slash - path);
        memcpy(dir, path, n);
        dir[n] = 0;
    }
    struct stat folder;
    if (host_calls.stat(dir, &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || folder.st_uid == link.st_uid;
}

// The path a symbolic link chain ends at (the link's own folder is where a
// relative target is taken from), or path itself when it is no link.  The
// final file need not exist.  False when the chain is too long, a name
// does not fit, or a link may not be followed (may_follow: EACCES, as the
// kernel answers an open through it).
bool final_target(const char* path, char* out, size_t out_size) {
    if (strlen(path) >= out_size) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(out, path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (host_calls.lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!may_follow(out, st)) {
            errno = EACCES;
            return false;
        }
        char link[REPLACEMENT_PATH_SIZE];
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

void clear(replacement* r) {
    r->fd = -1;
    r->temp_path[0] = 0;
    r->target_path[0] = 0;
    r->ahead = nullptr;
}

// Makes the folder holding path durable, so that a rename in it survives
// a power loss.  A folder that cannot be synced (not every file system
// lets one be) leaves the rename done but perhaps not yet on the disk.
void sync_folder_of(const char* path) {
    char dir[REPLACEMENT_PATH_SIZE];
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

}  // namespace

// An fsync running on a thread of its own, and what it returned.
struct sync_ahead {
    pthread_t thread;
    int fd;
    int result;
    int error;  // errno when result is -1
};

namespace {

void* sync_in_thread(void* arg) {
    // A signal that ends the program is taken by the thread that started
    // this one, as it would be without it.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    sync_ahead* a = static_cast<sync_ahead*>(arg);
    a->result = host_calls.fsync(a->fd);
    a->error = errno;
    return nullptr;
}

// Waits for the fsync that replacement_sync_ahead started, if any; its
// result, with errno, as host_calls.fsync would give it, or 0 when none
// ran.  *ran tells which.
int wait_for_sync(replacement* r, bool* ran) {
    sync_ahead* a = r->ahead;
    *ran = a != nullptr;
    if (!a) return 0;
    pthread_join(a->thread, nullptr);
    r->ahead = nullptr;
    const int result = a->result, error = a->error;
    free(a);
    errno = error;
    return result;
}

}  // namespace

bool register_temporary(const char* path) {
    for (int i = 0; i < MAX_TEMPORARIES; i++) {
        if (!temporaries[i]) {
            temporaries[i] = path;
            return true;
        }
    }
    return false;
}

void forget_temporary(const char* path) {
    for (int i = 0; i < MAX_TEMPORARIES; i++)
        if (temporaries[i] == path) temporaries[i] = nullptr;
}

int temporaries_pending() {
    for (int i = 0; i < MAX_TEMPORARIES; i++)
        if (temporaries[i]) return 1;
    return 0;
}

void remove_temporaries() {
    for (int i = 0; i < MAX_TEMPORARIES; i++) {
        const char* p = temporaries[i];
        if (p) host_calls.unlink(p);
    }
}

int replacement_open(replacement* r, const char* host_path) {
    clear(r);
    char target[REPLACEMENT_PATH_SIZE];
    if (!final_target(host_path, target, sizeof target)) return -1;
    // A file that is there but cannot be replaced (a folder, a device) is
    // refused before anything is written.
    struct stat st;
    const bool exists = host_calls.stat(target, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // Beside the target, so that the rename stays within one file system;
    // O_EXCL so that no other file is ever written through this name.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        int n = snprintf(r->temp_path, sizeof r->temp_path, "%s.%ld-%d.part", target, (long)getpid(), attempt);
        if (n < 0 || (size_t)n >= sizeof r->temp_path) {
            errno = ENAMETOOLONG;
            break;
        }
        fd = host_calls.open(r->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // less the umask
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0 || !register_temporary(r->temp_path)) {
        const int e = fd < 0 ? errno : EMFILE;
        if (fd >= 0) {
            host_calls.close(fd);
            host_calls.unlink(r->temp_path);
        }
        clear(r);
        errno = e;
        return -1;
    }
    if (exists) {
        // The old file's owner where the user may give it (root, or a
        // group the user is in); then its mode, which a change of owner
        // may have cut (the set-id bits).
        if (st.st_uid != geteuid() || st.st_gid != getegid()) host_calls.fchown(fd, st.st_uid, st.st_gid);
        host_calls.fchmod(fd, st.st_mode & 07777);
    }
    strcpy(r->target_path, target);
    r->fd = fd;
    return 0;
}

void replacement_sync_ahead(replacement* r) {
    if (r->fd < 0 || r->ahead) return;
    sync_ahead* a = static_cast<sync_ahead*>(malloc(sizeof(sync_ahead)));
    if (!a) return;
    a->fd = r->fd;
    a->result = 0;
    a->error = 0;
    if (pthread_create(&a->thread, nullptr, sync_in_thread, a) != 0) {
        free(a);
        return;
    }
    r->ahead = a;
}

int replacement_complete(replacement* r) {
    if (r->fd < 0) return 0;
    bool ran;
    const int synced = wait_for_sync(r, &ran);
    int ok = (ran ? synced : host_calls.fsync(r->fd)) == 0;
    int e = errno;
    if (host_calls.close(r->fd) != 0 && ok) {
        ok = 0;
        e = errno;
    }
    r->fd = -1;
    errno = e;
    return ok ? 0 : -1;
}

int replacement_put_in_place(replacement* r) {
    if (host_calls.rename(r->temp_path, r->target_path) != 0) return -1;
    forget_temporary(r->temp_path);
    sync_folder_of(r->target_path);
    clear(r);
    return 0;
}

void replacement_discard(replacement* r) {
    bool ran;
    wait_for_sync(r, &ran);  // the file is closed only when no fsync holds it
    if (r->fd >= 0) host_calls.close(r->fd);
    if (r->temp_path[0]) {
        host_calls.unlink(r->temp_path);
        forget_temporary(r->temp_path);
    }
    clear(r);
}

int replacement_target(const char* host_path, char* out, size_t out_size) {
    return final_target(host_path, out, out_size) ? 0 : -1;
}

void replacement_sync_folder(const char* path) { sync_folder_of(path); }
