// Replacing a file whole: the temporary file beside its target, its
// durability, the rename, and the registry a signal handler empties.
#include "platform/replacement.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/host_calls.h"

namespace {

// Every replacement open at once (16 files of the file layer, kalmprep's
// two and its copy of the old text), with room to spare.
const int MAX_TEMPORARIES = 24;
const char* volatile temporaries[MAX_TEMPORARIES];

// The path a symbolic link chain ends at (the link's own folder is where a
// relative target is taken from), or path itself when it is no link.  The
// final file need not exist.  False when the chain is too long or a name
// does not fit.
bool final_target(const char* path, char* out, size_t out_size) {
    if (strlen(path) >= out_size) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(out, path);
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (host_calls.lstat(out, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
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
    r->lock_fd = -1;
    r->ahead = nullptr;
}

// The folder holding path (of at most REPLACEMENT_PATH_SIZE bytes) into
// dir, as long: "." for a bare name.
void folder_of(const char* path, char* dir) {
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(dir, ".");
        return;
    }
    size_t n = slash == path ? 1 : (size_t)(slash - path);
    memcpy(dir, path, n);
    dir[n] = 0;
}

// A temporary file's name is the target's, a dot, TEMP_NAME_DIGITS hex
// digits of a random number and TEMP_SUFFIX: no name can be foreseen and
// planted beforehand, and two runs never pick the same one (O_EXCL says
// so should they).  64 bits: a collision is never met in practice.
const int TEMP_NAME_DIGITS = 16;
const char TEMP_SUFFIX[] = ".part";
// Names tried before giving up: more than any run meets unless the host's
// random numbers repeat.
const int TEMP_NAME_ATTEMPTS = 100;

// Fills digits (TEMP_NAME_DIGITS + 1 bytes) with a random hex number.
void random_digits(char* digits) {
    static unsigned long long fallback = 0;
    unsigned long long v = 0;
    if (host_calls.getentropy(&v, sizeof v) != 0) {
        // No randomness from the host: different for each name and each
        // run all the same, and O_EXCL catches a repeat.
        struct timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        v = ((unsigned long long)t.tv_sec * 1000000007ull) ^ (unsigned long long)t.tv_nsec ^
            ((unsigned long long)getpid() << 40) ^ (++fallback * 0x9E3779B97F4A7C15ull);
    }
    static const char hex[] = "0123456789abcdef";
    for (int i = TEMP_NAME_DIGITS - 1; i >= 0; i--, v >>= 4) digits[i] = hex[v & 15];
    digits[TEMP_NAME_DIGITS] = 0;
}

// Whether name (a folder entry) is a temporary file of this naming for the
// target whose last component is base.
bool is_temporary_of(const char* name, const char* base) {
    const size_t b = strlen(base);
    if (strncmp(name, base, b) != 0 || name[b] != '.') return false;
    const char* digits = name + b + 1;
    for (int i = 0; i < TEMP_NAME_DIGITS; i++)
        if (!isxdigit((unsigned char)digits[i]) || isupper((unsigned char)digits[i])) return false;
    return strcmp(digits + TEMP_NAME_DIGITS, TEMP_SUFFIX) == 0;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Each temporary file is locked (flock) from just after its creation until
// it is renamed over its target or removed; the lock goes with the process
// that holds it, however that process ends.  So a temporary file of the
// target that nobody holds locked was left by a run that is gone (killed,
// or a machine that went down), and is removed here.  One that cannot be
// opened or locked at all (a file system without locks) is left alone.
void remove_dead_temporaries(const char* target) {
    char dir[REPLACEMENT_PATH_SIZE];
    folder_of(target, dir);
    const char* slash = strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    DIR* d = host_calls.opendir(dir);
    if (!d) return;
    while (struct dirent* e = host_calls.readdir(d)) {
        if (!is_temporary_of(e->d_name, base)) continue;
        char path[REPLACEMENT_PATH_SIZE];
        int n = snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
        if (n < 0 || (size_t)n >= sizeof path) continue;
        // O_NOFOLLOW: a link of this name is no temporary file of ours.
        int fd = host_calls.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0 && errno == EACCES) fd = host_calls.open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat held, named;
        // Locked here: its owner is gone, and no run can take it any more
        // (one that just made it finds it locked and picks another name).
        // Removed only while the name still names the file locked.
        if (host_calls.fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            host_calls.flock(fd, LOCK_EX | LOCK_NB) == 0 && host_calls.lstat(path, &named) == 0 &&
            same_file(held, named))
            host_calls.unlink(path);
        host_calls.close(fd);
    }
    host_calls.closedir(d);
}

// Creates a new temporary file for target under a random name, locked;
// the descriptor (its name in r->temp_path), or -1 with errno.
int create_temporary(replacement* r, const char* target) {
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        char digits[TEMP_NAME_DIGITS + 1];
        random_digits(digits);
        int n = snprintf(r->temp_path, sizeof r->temp_path, "%s.%s%s", target, digits, TEMP_SUFFIX);
        if (n < 0 || (size_t)n >= sizeof r->temp_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        // O_EXCL: no other file is ever written through this name.
        int fd = host_calls.open(r->temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // less the umask
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Between the creation and the lock, another run's clean-up may
        // have taken the file for a dead one: it then holds the lock, or
        // has removed the name.  Either way the name is given up.  (A file
        // system that keeps no locks refuses the lock otherwise: the file
        // then cannot be told from a dead one, and others leave it alone.)
        struct stat held, named;
        if (host_calls.flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            host_calls.close(fd);
            continue;
        }
        if (host_calls.fstat(fd, &held) != 0 || host_calls.lstat(r->temp_path, &named) != 0 ||
            !same_file(held, named)) {
            host_calls.close(fd);
            continue;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes the folder holding path durable, so that a rename in it survives
// a power loss.  A folder that cannot be synced (not every file system
// lets one be) leaves the rename done but perhaps not yet on the disk.
void sync_folder_of(const char* path) {
    char dir[REPLACEMENT_PATH_SIZE];
    folder_of(path, dir);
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
    remove_dead_temporaries(target);
    // Beside the target, so that the rename stays within one file system.
    int fd = create_temporary(r, target);
    if (fd < 0 || !register_temporary(r->temp_path)) {
        const int e = fd < 0 ? errno : EMFILE;
        if (fd >= 0) {
            host_calls.unlink(r->temp_path);
            host_calls.close(fd);
        }
        clear(r);
        errno = e;
        return -1;
    }
    if (exists) host_calls.fchmod(fd, st.st_mode & 07777);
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
    const int ok = (ran ? synced : host_calls.fsync(r->fd)) == 0;
    // Kept open for its lock, no longer for writing: closed once the file
    // is in place or removed.
    r->lock_fd = r->fd;
    r->fd = -1;
    return ok ? 0 : -1;
}

int replacement_put_in_place(replacement* r) {
    if (host_calls.rename(r->temp_path, r->target_path) != 0) return -1;
    forget_temporary(r->temp_path);
    if (r->lock_fd >= 0) host_calls.close(r->lock_fd);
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
    // After the removal: until then the file stays locked as a live one.
    if (r->lock_fd >= 0) host_calls.close(r->lock_fd);
    clear(r);
}
