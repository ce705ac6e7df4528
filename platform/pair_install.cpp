// The pair install: the folder lock, the journal, the two renames, and
// the completion or roll-back of an install cut short.
#include "platform/pair_install.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_calls.h"
#include "platform/platform.h"

namespace {

// The journal's first line and its last: a journal without its last line
// was cut short while being written, before any rename.
const char JOURNAL_HEAD[] = "kalmor pair journal 1\n";
const char JOURNAL_END[] = "end\n";
// Eight paths and two numbers a line, with room to spare.
const size_t JOURNAL_SIZE = 8 * REPLACEMENT_PATH_SIZE + 256;

// One file of the pair as the journal names it.
struct journal_file {
    char temp[REPLACEMENT_PATH_SIZE];    // the new version, until renamed
    char target[REPLACEMENT_PATH_SIZE];  // the file it replaces
    char old[REPLACEMENT_PATH_SIZE];     // a link to the old version; "" when there was none, NO_WAY_BACK
                                         // when the file system makes no links
    unsigned long long ino, size;        // of the new version
};

struct journal {
    journal_file files[2];  // the text, then the index
};

// The old name of a file that was there but could not be linked: the
// install still makes both or neither new, but an old file it replaced
// cannot come back.
const char NO_WAY_BACK[] = "-";

bool linked(const journal_file& f) { return f.old[0] && strcmp(f.old, NO_WAY_BACK) != 0; }

bool fits(const char* s) { return strlen(s) < REPLACEMENT_PATH_SIZE; }

bool journal_path(const char* text_target, char* out) {
    return snprintf(out, REPLACEMENT_PATH_SIZE, "%s-journal", text_target) < int(REPLACEMENT_PATH_SIZE);
}

// The folder part of path ("." when it has none).
void folder_of(const char* path, char* out) {
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(out, ".");
        return;
    }
    const size_t n = slash == path ? 1 : size_t(slash - path);
    memcpy(out, path, n);
    out[n] = 0;
}

// The absolute name of path (its folder's real path, then its own name);
// false when the folder is missing or the name does not fit.  A journal
// holds absolute names, so that a run in another working folder finds
// what it names.
bool absolute(const char* path, char* out) {
    char folder[REPLACEMENT_PATH_SIZE], real[PATH_MAX];
    folder_of(path, folder);
    if (!realpath(folder, real)) return false;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const int n = snprintf(out, REPLACEMENT_PATH_SIZE, "%s/%s", strcmp(real, "/") == 0 ? "" : real, name);
    return n > 0 && n < int(REPLACEMENT_PATH_SIZE);
}

// True when name lies beside target and starts with target's own name and
// a dot: the only files a journal may make this program rename or remove,
// so that a journal planted by someone else moves nothing else.
bool beside(const char* name, const char* target) {
    const size_t n = strlen(target);
    return strncmp(name, target, n) == 0 && name[n] == '.' && !strchr(name + n, '/');
}

bool has_newline(const char* s) { return strchr(s, '\n') != nullptr; }

// Writes the journal durably; false with errno.
bool write_journal(const char* path, const journal& j) {
    char text[JOURNAL_SIZE];
    size_t used = 0;
    int n = snprintf(text, sizeof text, "%s", JOURNAL_HEAD);
    used += size_t(n);
    for (const journal_file& f : j.files) {
        n = snprintf(text + used, sizeof text - used, "%s\n%s\n%s\n%llu %llu\n", f.temp, f.target, f.old, f.ino,
                     f.size);
        if (n < 0 || size_t(n) >= sizeof text - used) {
            errno = ENAMETOOLONG;
            return false;
        }
        used += size_t(n);
    }
    n = snprintf(text + used, sizeof text - used, "%s", JOURNAL_END);
    used += size_t(n);
    const int fd = host_calls.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < used;) {
        const ssize_t w = host_calls.write(fd, text + at, used - at);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) at += size_t(w);
    }
    ok = ok && host_calls.fsync(fd) == 0;
    const int e = errno;
    host_calls.close(fd);
    if (!ok) {
        host_calls.unlink(path);
        errno = e;
    }
    return ok;
}

// Takes the next line of *p into out (without its LF); false when there
// is none or it does not fit.
bool take_line(const char** p, const char* end, char* out, size_t out_size) {
    const char* lf = static_cast<const char*>(memchr(*p, '\n', size_t(end - *p)));
    if (!lf || size_t(lf - *p) >= out_size) return false;
    memcpy(out, *p, size_t(lf - *p));
    out[lf - *p] = 0;
    *p = lf + 1;
    return true;
}

// Reads the journal at path.  1: whole, in *j; 0: there is none; -1: there
// is one, written only in part (or not ours).
int read_journal(const char* path, const char* text_target, journal* j) {
    const int fd = host_calls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return 0;
    char text[JOURNAL_SIZE];
    size_t used = 0;
    for (;;) {
        const ssize_t r = host_calls.read(fd, text + used, sizeof text - 1 - used);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        used += size_t(r);
        if (used == sizeof text - 1) break;
    }
    host_calls.close(fd);
    const char* p = text;
    const char* end = text + used;
    char line[REPLACEMENT_PATH_SIZE];
    if (!take_line(&p, end, line, sizeof line) || strcmp(line, "kalmor pair journal 1") != 0) return -1;
    for (journal_file& f : j->files) {
        if (!take_line(&p, end, f.temp, sizeof f.temp) || !take_line(&p, end, f.target, sizeof f.target) ||
            !take_line(&p, end, f.old, sizeof f.old) || !take_line(&p, end, line, sizeof line) ||
            sscanf(line, "%llu %llu", &f.ino, &f.size) != 2)
            return -1;
        if (!beside(f.temp, f.target) || (linked(f) && !beside(f.old, f.target))) return -1;
    }
    char text_name[REPLACEMENT_PATH_SIZE];
    if (!absolute(text_target, text_name) || strcmp(j->files[0].target, text_name) != 0) return -1;
    if (!take_line(&p, end, line, sizeof line) || strcmp(line, "end") != 0 || p != end) return -1;
    return 1;
}

bool is_file(const char* path, unsigned long long ino, unsigned long long size) {
    struct stat st;
    return host_calls.lstat(path, &st) == 0 && S_ISREG(st.st_mode) && (unsigned long long)st.st_ino == ino &&
           (unsigned long long)st.st_size == size;
}

// Removes the journal and the links to the old files, the journal last, so
// that what it names stays findable until then.
void finish_journal(const char* path, const journal& j) {
    for (const journal_file& f : j.files)
        if (linked(f)) host_calls.unlink(f.old);
    host_calls.unlink(path);
    replacement_sync_folder(path);
}

int recover_at(const char* text_target) {
    char path[REPLACEMENT_PATH_SIZE];
    if (!journal_path(text_target, path)) return 0;
    journal j;
    const int got = read_journal(path, text_target, &j);
    if (got == 0) return 0;
    if (got < 0) {
        // Cut short before it was whole: no rename had begun.
        host_calls.unlink(path);
        replacement_sync_folder(path);
        return 0;
    }
    bool in_place[2], waiting[2];
    bool whole = true;
    for (int k = 0; k < 2; k++) {
        const journal_file& f = j.files[k];
        in_place[k] = is_file(f.target, f.ino, f.size);
        waiting[k] = !in_place[k] && is_file(f.temp, f.ino, f.size);
        whole = whole && (in_place[k] || waiting[k]);
    }
    if (whole) {
        for (int k = 0; k < 2; k++) {
            if (!waiting[k]) continue;
            if (host_calls.rename(j.files[k].temp, j.files[k].target) != 0) return -1;
            replacement_sync_folder(j.files[k].target);
        }
        finish_journal(path, j);
        return 1;
    }
    // A new file is lost: each old one goes back.
    for (int k = 1; k >= 0; k--) {
        const journal_file& f = j.files[k];
        if (waiting[k]) host_calls.unlink(f.temp);
        if (!in_place[k] || strcmp(f.old, NO_WAY_BACK) == 0) continue;
        if (f.old[0]) {
            if (host_calls.rename(f.old, f.target) != 0) return -1;
        } else {
            host_calls.unlink(f.target);
        }
        replacement_sync_folder(f.target);
    }
    finish_journal(path, j);
    return 2;
}

// Completes or rolls back every install cut short in folder: each
// "NAME-journal" there is the journal of the text NAME.
void recover_folder(const char* folder) {
    DIR* d = host_calls.opendir(folder);
    if (!d) return;
    const size_t suffix = strlen("-journal");
    char texts[8][REPLACEMENT_PATH_SIZE];  // a folder holds a few dictionaries at most
    int found = 0;
    while (struct dirent* e = host_calls.readdir(d)) {
        const size_t n = strlen(e->d_name);
        if (n <= suffix || strcmp(e->d_name + n - suffix, "-journal") != 0 || found == 8) continue;
        const int w = snprintf(texts[found], REPLACEMENT_PATH_SIZE, "%s/%.*s", folder, int(n - suffix), e->d_name);
        if (w > 0 && w < int(REPLACEMENT_PATH_SIZE)) found++;
    }
    host_calls.closedir(d);
    for (int k = 0; k < found; k++) recover_at(texts[k]);
}

}  // namespace

int pair_lock(const char* text_path) {
    char target[REPLACEMENT_PATH_SIZE], folder[REPLACEMENT_PATH_SIZE];
    // A link that may not be followed: the link's own folder, and the
    // replacement that follows says why it cannot go on.
    if (replacement_target(text_path, target, sizeof target) != 0) {
        if (!fits(text_path)) return -1;
        strcpy(target, text_path);
    }
    folder_of(target, folder);
    const int fd = host_calls.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A stop signal that a program takes as a request (kalmidx's) ends the
    // wait; any other interruption waits on.
    int r;
    while ((r = host_calls.flock(fd, LOCK_EX)) != 0 && errno == EINTR && !plat_stop_signal()) {
    }
    // A file system that keeps no locks (some network ones): the install
    // is still one through its journal, only not kept to one writer.
    if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int e = errno;
        host_calls.close(fd);
        errno = e;
        return -1;
    }
    recover_folder(folder);
    return fd;
}

int pair_recover(const char* text_path) {
    char target[REPLACEMENT_PATH_SIZE];
    if (replacement_target(text_path, target, sizeof target) != 0) return 0;
    return recover_at(target);
}

int pair_put_in_place(replacement* text, replacement* index) {
    replacement* reps[2] = {text, index};
    journal j;
    memset(&j, 0, sizeof j);
    for (int k = 0; k < 2; k++) {
        replacement* r = reps[k];
        journal_file& f = j.files[k];
        // The journal is one name a line.
        if (has_newline(r->temp_path) || has_newline(r->target_path)) {
            errno = EINVAL;
            return -1;
        }
        struct stat st;
        if (host_calls.lstat(r->temp_path, &st) != 0) return -1;
        if (!absolute(r->temp_path, f.temp) || !absolute(r->target_path, f.target)) return -1;
        f.ino = (unsigned long long)st.st_ino;
        f.size = (unsigned long long)st.st_size;
        struct stat old;
        if (host_calls.lstat(f.target, &old) == 0) {
            if (snprintf(f.old, sizeof f.old, "%s.old", f.temp) >= int(sizeof f.old)) {
                errno = ENAMETOOLONG;
                return -1;
            }
        }
    }
    char path[REPLACEMENT_PATH_SIZE];
    if (!journal_path(j.files[0].target, path) || !fits(path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (!write_journal(path, j)) return -1;
    // The old files under second names, so that either can go back.  A
    // file system without links gets a journal that says so.
    bool relinked = false;
    for (journal_file& f : j.files) {
        if (f.old[0] && host_calls.link(f.target, f.old) != 0) {
            strcpy(f.old, NO_WAY_BACK);
            relinked = true;
        }
    }
    bool ok = !relinked || write_journal(path, j);
    if (ok) replacement_sync_folder(path);
    if (ok && replacement_put_in_place(text) != 0) ok = false;
    if (!ok) {
        const int e = errno;
        finish_journal(path, j);
        errno = e;
        return -1;
    }
    if (replacement_put_in_place(index) != 0) {
        const int e = errno;
        // The text goes back; the index was never touched.
        if (linked(j.files[0]))
            host_calls.rename(j.files[0].old, j.files[0].target);
        else if (!j.files[0].old[0])
            host_calls.unlink(j.files[0].target);
        replacement_sync_folder(j.files[0].target);
        finish_journal(path, j);
        errno = e;
        return -1;
    }
    finish_journal(path, j);
    return 0;
}

int plat_lock_dictionary(const char* dos_text_path) {
    char path[REPLACEMENT_PATH_SIZE];
    if (plat_resolve_path(dos_text_path, path, sizeof path) != 0) return -1;
    // One lock a process: a second descriptor's lock on the same folder
    // would wait for the first forever.  It stays open until the end.
    static int held = -1;
    if (held >= 0) host_calls.close(held);
    held = pair_lock(path);
    return held < 0 ? -1 : 0;
}
