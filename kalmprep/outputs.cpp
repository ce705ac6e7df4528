#include "kalmprep/outputs.h"

#include "platform/host_calls.h"
#include "platform/pair_install.h"
#include "platform/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The outputs open now, for discard_outputs.
const int MAX_OUTPUTS = 2;
output_file* open_files[MAX_OUTPUTS];
int open_count = 0;
// The lock of the dictionary folder (pair_lock), held from the first file
// opened to the end of the run; -1 before.
int folder_lock = -1;

// Set once this run has put a file in place: a stop after that (while the
// configuration beside the dictionary is written) must not claim that
// nothing changed.
volatile sig_atomic_t put_in_place = 0;

// Run by the signal handler that ends the run (plat_stop_signals_end_program)
// before it removes the temporary files.
void say_interrupted() {
    if (!temporaries_pending()) return;
    static const char nothing[] = "kalmprep: interrupted; no file was changed\n";
    static const char rest[] = "kalmprep: interrupted; the files already put in place stay, the rest were not changed\n";
    ssize_t ignored = put_in_place ? write(2, rest, sizeof rest - 1) : write(2, nothing, sizeof nothing - 1);
    (void)ignored;
}

void add_stop_signals(sigset_t* set) {
    sigemptyset(set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(set, s);
}

// The stop signals held back while the pair is put in place, so that a
// signal never comes between the two renames.
struct signals_held {
    sigset_t old;
    signals_held() {
        sigset_t stops;
        add_stop_signals(&stops);
        pthread_sigmask(SIG_BLOCK, &stops, &old);
    }
    // Takes back the stop signals that arrived while held: once the files
    // are in place the run has done what it was for, and a stop that came
    // during the install must not end it as though it had failed.
    void drop_pending() {
        sigset_t stops;
        add_stop_signals(&stops);
        const struct timespec now = {0, 0};
        while (sigtimedwait(&stops, nullptr, &now) > 0) {
        }
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

std::string dir_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkdir -p.
bool make_folders(const std::string& dir, std::string* error) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = "cannot create folder " + dir + ": a file of that name exists";
        return false;
    }
    if (dir != "." && dir != "/" && !make_folders(dir_of(dir), error)) return false;
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot create folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The absolute name of a path that may not exist: the real path of its
// longest existing folder, then the rest with "." and ".." applied.
std::string absolute_name(const std::string& path) {
    std::vector<std::string> rest;
    std::string head = path;
    char real[PATH_MAX];
    for (;;) {
        if (realpath(head.c_str(), real)) break;
        rest.push_back(base_of(head));
        const std::string up = dir_of(head);
        if (up == head) {
            std::strcpy(real, "/");
            break;
        }
        head = up;
    }
    std::vector<std::string> parts;
    std::string r = real;
    for (size_t i = 1; i <= r.size();) {
        const size_t j = r.find('/', i);
        const size_t e = j == std::string::npos ? r.size() : j;
        if (e > i) parts.push_back(r.substr(i, e - i));
        i = e + 1;
    }
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (*it == "." || it->empty()) continue;
        if (*it == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(*it);
        }
    }
    std::string name;
    for (const std::string& p : parts) name += "/" + p;
    return name.empty() ? "/" : name;
}

}  // namespace

file_identity identify(const std::string& path, bool writing) {
    file_identity id;
    struct stat st;
    const bool std_stream = path == "-";
    const int r = std_stream ? fstat(writing ? 1 : 0, &st) : stat(path.c_str(), &st);
    if (r == 0) {
        id.exists = true;
        id.regular = S_ISREG(st.st_mode);
        id.dev = uint64_t(st.st_dev);
        id.ino = uint64_t(st.st_ino);
    } else {
        id.regular = true;
    }
    id.name = std_stream ? (writing ? "<stdout>" : "<stdin>") : absolute_name(path);
    return id;
}

bool same_file(const file_identity& a, const file_identity& b) {
    if (a.exists && b.exists) return a.dev == b.dev && a.ino == b.ino && (a.regular || a.name == b.name);
    if (a.exists != b.exists) return false;
    return a.name == b.name;
}

void install_cleanup_handlers() { plat_stop_signals_end_program(say_interrupted); }

bool open_output(output_file* f, std::string* error) {
    if (f->path == "-") {
        f->fd = 1;
        f->direct = true;
        f->seekable = false;
        return true;
    }
    struct stat st;
    const bool exists = stat(f->path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = "cannot write " + f->path + ": it is a folder";
            return false;
        }
        f->fd = open(f->path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (f->fd < 0) {
            *error = "cannot write " + f->path + ": " + std::strerror(errno);
            return false;
        }
        f->direct = true;
        f->seekable = false;
        return true;
    }
    char final_name[REPLACEMENT_PATH_SIZE];
    const std::string target =
        replacement_target(f->path.c_str(), final_name, sizeof final_name) == 0 ? std::string(final_name) : f->path;
    if (!make_folders(dir_of(target), error)) return false;
    if (folder_lock < 0) {
        folder_lock = pair_lock(f->path.c_str());
        if (folder_lock < 0) {
            *error = "cannot lock the folder of " + f->path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (replacement_open(&f->rep, f->path.c_str()) != 0) {
        *error = "cannot write " + f->path + ": " + std::strerror(errno);
        return false;
    }
    f->fd = f->rep.fd;
    open_files[open_count++] = f;
    f->direct = false;
    f->seekable = true;
    return true;
}

bool write_output(const output_file& f, uint64_t offset, const char* data, size_t n) {
    while (n > 0) {
        const ssize_t w = f.seekable ? host_calls.pwrite(f.fd, data, n, off_t(offset)) : host_calls.write(f.fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
    return true;
}

void discard_outputs() {
    signals_held hold;
    for (int i = 0; i < open_count; ++i) {
        output_file* f = open_files[i];
        if (f->direct) {
            if (f->fd > 2) close(f->fd);
        } else {
            f->rep.fd = f->fd;
            replacement_discard(&f->rep);
        }
        f->fd = -1;
    }
    open_count = 0;
}

bool install_outputs(output_file* text, output_file* index, std::string* error) {
    // The index's fsync runs while the text's does, so that the host can
    // make both durable in one commit.
    if (index && !index->direct && index->fd >= 0) replacement_sync_ahead(&index->rep);
    output_file* files[2] = {text, index};
    for (output_file* f : files) {
        if (!f || f->fd < 0) continue;
        const int fd = f->fd;
        f->fd = -1;
        if (f->direct) {
            if (fd != 1 && close(fd) != 0) {
                *error = "cannot write " + f->path + ": " + std::strerror(errno);
                discard_outputs();
                return false;
            }
            continue;
        }
        f->rep.fd = fd;
        if (replacement_complete(&f->rep) != 0) {
            *error = "cannot write " + f->path + ": " + std::strerror(errno);
            discard_outputs();
            return false;
        }
    }
    signals_held hold;
    const bool pair = !text->direct && index && !index->direct;
    if (pair) {
        if (pair_put_in_place(&text->rep, &index->rep) != 0) {
            *error = "cannot replace " + text->path + " and " + index->path + ": " + std::strerror(errno);
            discard_outputs();
            return false;
        }
    } else {
        for (output_file* f : files) {
            if (!f || f->direct) continue;
            if (replacement_put_in_place(&f->rep) != 0) {
                *error = "cannot replace " + f->path + ": " + std::strerror(errno);
                discard_outputs();
                return false;
            }
        }
    }
    put_in_place = 1;
    hold.drop_pending();
    open_count = 0;
    return true;
}
