#include "kalmprep/outputs.h"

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

// The temporary files, for the signal handler: only plain arrays and a
// count it can read at any moment.
const int MAX_TEMPS = 3;
char temp_paths[MAX_TEMPS][PATH_MAX + 32];
volatile sig_atomic_t temp_count = 0;
output_file* open_files[MAX_TEMPS];
int open_count = 0;

const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void on_signal(int sig) {
    const int n = temp_count;
    for (int i = 0; i < n; ++i) unlink(temp_paths[i]);
    if (n > 0) {
        static const char msg[] = "kalmprep: interrupted; no file was changed\n";
        ssize_t ignored = write(2, msg, sizeof msg - 1);
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Signals held back while the temporary files change.
struct signals_held {
    sigset_t old;
    signals_held() {
        sigset_t all;
        sigemptyset(&all);
        for (int s : cleanup_signals) sigaddset(&all, s);
        pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    ~signals_held() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

void register_temp(const std::string& path) {
    std::strncpy(temp_paths[temp_count], path.c_str(), sizeof temp_paths[0] - 1);
    temp_count = temp_count + 1;
}

void unregister_temp(const std::string& path) {
    for (int i = 0; i < temp_count; ++i)
        if (path == temp_paths[i]) {
            for (int k = i; k + 1 < temp_count; ++k) std::memcpy(temp_paths[k], temp_paths[k + 1], sizeof temp_paths[0]);
            temp_count = temp_count - 1;
            return;
        }
}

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

void install_cleanup_handlers() {
    for (int s : cleanup_signals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        for (int t : cleanup_signals) sigaddset(&sa.sa_mask, t);
        // A signal ignored when kalmprep started (nohup) stays ignored.
        struct sigaction old;
        sigaction(s, nullptr, &old);
        if (old.sa_handler != SIG_IGN) sigaction(s, &sa, nullptr);
    }
}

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
    char real[PATH_MAX];
    f->target = exists && realpath(f->path.c_str(), real) ? std::string(real) : f->path;
    if (!make_folders(dir_of(f->target), error)) return false;
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string name = dir_of(f->target) + "/." + base_of(f->target) + ".kalmprep-XXXXXX";
    {
        signals_held hold;
        f->fd = mkstemp(&name[0]);
        if (f->fd < 0) {
            *error = "cannot write " + f->path + ": " + std::strerror(errno);
            return false;
        }
        f->temp = name;
        register_temp(name);
        open_files[open_count++] = f;
    }
    fchmod(f->fd, mode);
    f->direct = false;
    f->seekable = true;
    return true;
}

void discard_outputs() {
    signals_held hold;
    for (int i = 0; i < open_count; ++i) {
        output_file* f = open_files[i];
        if (f->fd > 2) close(f->fd);
        f->fd = -1;
        if (!f->temp.empty()) {
            unlink(f->temp.c_str());
            unregister_temp(f->temp);
            f->temp.clear();
        }
    }
    open_count = 0;
}

bool install_outputs(output_file* text, output_file* index, std::string* error) {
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
        // On the disk before the name moves: a crash after the rename
        // must not leave a name for a text that was never written.
        if (fsync(fd) != 0 || close(fd) != 0) {
            *error = "cannot write " + f->path + ": " + std::strerror(errno);
            discard_outputs();
            return false;
        }
    }
    signals_held hold;
    // The old text, kept under a second name until the index is in place.
    std::string backup;
    const bool pair = !text->direct && index && !index->direct;
    const bool had_text = access(text->target.c_str(), F_OK) == 0;
    if (pair && had_text) {
        backup = text->temp + ".old";
        if (link(text->target.c_str(), backup.c_str()) == 0)
            register_temp(backup);
        else
            backup.clear();  // a file system without links: no way back, but still both or none
    }
    if (!text->direct && rename(text->temp.c_str(), text->target.c_str()) != 0) {
        *error = "cannot replace " + text->path + ": " + std::strerror(errno);
        if (!backup.empty()) {
            unlink(backup.c_str());
            unregister_temp(backup);
        }
        discard_outputs();
        return false;
    }
    if (!text->direct) {
        unregister_temp(text->temp);
        text->temp.clear();
    }
    if (index && !index->direct && rename(index->temp.c_str(), index->target.c_str()) != 0) {
        *error = "cannot replace " + index->path + ": " + std::strerror(errno);
        if (pair) {
            if (!backup.empty()) {
                rename(backup.c_str(), text->target.c_str());
                unregister_temp(backup);
                backup.clear();
            } else if (!had_text) {
                unlink(text->target.c_str());
            } else {
                *error += "; " + text->path + " was already replaced and no longer matches it";
            }
        }
        discard_outputs();
        return false;
    }
    if (index && !index->direct) {
        unregister_temp(index->temp);
        index->temp.clear();
    }
    if (!backup.empty()) {
        unlink(backup.c_str());
        unregister_temp(backup);
    }
    open_count = 0;
    // The renames themselves, on the disk too (best effort: not every file
    // system lets a folder be synced).
    for (output_file* f : files) {
        if (!f || f->direct) continue;
        const int dir = open(dir_of(f->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
    }
    return true;
}
