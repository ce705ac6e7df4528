// The host's notices of changes to the files open for reading, so that a
// reader that follows its files asks plat_file_changed (a stat of the
// path) only once the host said something may have changed.
//
// On Linux each file asked about is watched by inotify: the file itself
// (written, its attributes or link count changed, which a rename over it
// or an unlink makes, closed after writing, deleted, moved) and its
// folder (an entry created, moved in or out, deleted; the folder's own
// attributes, deletion or move).  The inotify descriptor is
// signal-driven: every notice it queues sends the notice signal to the
// thread that set it up (plat_catch_notice_signal), whose handler only
// sets a flag and stops further signals until the flag is taken.  The
// host queues the signal within the system call that made the change, and
// delivers it to that thread on its next return from the kernel, before
// it runs on: so a change that was complete before a key reached the
// program has set the flag before the program can act on that key (and a
// change made by the same thread, before that call returns).  Taking the
// flag clears it first, lets the descriptor signal again, reads every
// notice queued and marks the files they concern: a notice that comes
// after that signals again, and one that came before is read, so the
// caller's stat, which comes after, sees every change the flag stood for.
//
// Notices are not trusted (every call answers "may have changed", as a
// host without them would) for a file on a file system that others write
// to without this host's knowledge (network and user-space file systems),
// when inotify or one of its watches cannot be had (the host's limits),
// when notices were lost (the queue overflowed: every file watched may
// have changed) or a watch was taken away, for a path whose folder is a
// symbolic link or that has folders above its own (their renames would go
// unnoticed), and where the signal is taken by something else.  Writes
// through another program's shared mapping of a file are not noticed.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/file_slots.h"
#include "platform/host_calls.h"
#include "platform/host_signals.h"
#include "platform/test_hooks.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#define HAVE_NOTICES 1
#else
#define HAVE_NOTICES 0
#endif

#if HAVE_NOTICES

// What makes a notice: of the file, and of its folder.
const uint32_t FILE_EVENTS = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
const uint32_t FOLDER_EVENTS =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The file systems (statfs f_type) whose files other machines or a
// user-space server change without this host's inotify hearing of it.
const unsigned int REMOTE_FILE_SYSTEMS[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x564C,      // NCP
    0x65735546,  // FUSE (sshfs, virtiofs, ...)
    0x01021997,  // 9P
    0x5346414F,  // AFS
    0x6B414653,  // kAFS
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x01161970,  // GFS2
    0x7461636F,  // OCFS2
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x20030528,  // OrangeFS
    0x786F4256,  // VirtualBox shared folders
};

// The notices of the process: one inotify descriptor for every file.
struct notices_rec {
    std::atomic<int> fd{-1};   // -1: not set up
    std::atomic<int> flag{0};  // a notice signal came since the flag was taken
    pthread_t owner;           // the thread the signal goes to
};
static notices_rec notices;

// The notice signal: the flag, and no more signals until it is taken.
static void on_notice(int, siginfo_t*, void*) {
    const int e = errno;
    notices.flag.store(1);
    const int fd = notices.fd.load();
    if (fd >= 0) host_calls.fcntl(fd, F_SETFL, O_NONBLOCK);
    errno = e;
}

void plat_reset_notices() {
    const int fd = notices.fd.exchange(-1);
    if (fd >= 0) host_calls.close(fd);
    notices.flag.store(0);
    for (open_file& of : files) {
        of.notice = NOTICE_NOT_ASKED;
        of.file_watch = of.folder_watch = 0;
        of.noticed = false;
    }
}

// A child of fork shares the parent's descriptor, whose notices go to the
// parent: it closes its copy and forgets the watches, which stay the
// parent's, and sets up its own when asked.
static void notices_after_fork() { plat_reset_notices(); }

// The descriptor, set up on first use and signal-driven to this thread;
// -1 when it cannot be had (tried again for the next file set up).
static int notice_fd() {
    if (notices.fd.load() >= 0) return notices.fd.load();
    static bool at_fork_set = false;
    if (!at_fork_set) {
        pthread_atfork(nullptr, nullptr, notices_after_fork);
        at_fork_set = true;
    }
    // The handler first: the descriptor may signal once it is set.
    const int sig = plat_catch_notice_signal(on_notice);
    if (sig == 0) return -1;
    const int fd = host_calls.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    notices.owner = pthread_self();
    notices.fd.store(fd);
    if (host_calls.fcntl(fd, F_SETSIG, sig) != 0 || host_calls.own_signals(fd) != 0 ||
        host_calls.fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        notices.fd.store(-1);
        host_calls.close(fd);
        return -1;
    }
    return fd;
}

// Every file watched: no longer trusted (untrusted) or may have changed.
static void mark_all(bool untrusted) {
    for (open_file& of : files) {
        if (of.kind != FILE_MAPPED || of.notice != NOTICE_WATCHED) continue;
        of.noticed = true;
        if (untrusted) of.notice = NOTICE_UNTRUSTED;
    }
}

// Makes the notice signal go to the calling thread, whose calls the
// notices must precede: when it went to another one, every file watched
// may have changed meanwhile.  False when it cannot be sent here.
static bool signals_here() {
    if (pthread_equal(notices.owner, pthread_self())) return true;
    if (host_calls.own_signals(notices.fd.load()) != 0) return false;
    notices.owner = pthread_self();
    mark_all(false);
    return true;
}

// One notice read from the descriptor: marks the files it concerns.  A
// watch the host took away (IN_IGNORED for a watch still held) leaves its
// file untrusted, the watch forgotten.
static void take_event(const inotify_event* ev) {
    if (ev->mask & IN_Q_OVERFLOW) {
        mark_all(false);
        return;
    }
    for (open_file& of : files) {
        if (of.kind != FILE_MAPPED || of.notice != NOTICE_WATCHED) continue;
        if (ev->wd != of.file_watch && ev->wd != of.folder_watch) continue;
        of.noticed = true;
        if (ev->mask & IN_IGNORED) {
            if (ev->wd == of.file_watch) of.file_watch = 0;
            if (ev->wd == of.folder_watch) of.folder_watch = 0;
            of.notice = NOTICE_UNTRUSTED;
        }
    }
}

// Takes the flag: when it was set, clears it, lets the descriptor signal
// again and reads every notice queued.  Notices that cannot be read
// leave every file untrusted.
static void take_notices() {
    if (notices.flag.load() == 0) return;
    notices.flag.store(0);
    const int fd = notices.fd.load();
    if (fd < 0 || host_calls.fcntl(fd, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        mark_all(true);
        return;
    }
    alignas(inotify_event) unsigned char buf[4096];
    for (;;) {
        const ssize_t n = host_calls.read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            mark_all(true);
            return;
        }
        for (ssize_t at = 0; at + (ssize_t)sizeof(inotify_event) <= n;) {
            const inotify_event* ev = reinterpret_cast<const inotify_event*>(buf + at);
            take_event(ev);
            at += (ssize_t)sizeof(inotify_event) + ev->len;
        }
    }
}

// Whether the file system of fd is one whose changes local notices miss;
// also when it cannot be told.
static bool on_remote_file_system(int fd) {
    struct statfs st;
    if (host_calls.fstatfs(fd, &st) != 0) return true;
    for (unsigned int type : REMOTE_FILE_SYSTEMS)
        if ((unsigned int)st.f_type == type) return true;
    return false;
}

// Sets up the watches of a file just asked about for the first time;
// false, with none kept, when its notices cannot be trusted.
static bool watch(open_file* of) {
    // The folder: the one component before the name, else the current one.
    const char* slash = strrchr(of->path, '/');
    char folder[HOST_PATH_MAX];
    if (!slash) {
        strcpy(folder, ".");
    } else {
        const size_t n = (size_t)(slash - of->path);
        if (n == 0 || memchr(of->path, '/', n) != nullptr) return false;  // absolute, or folders above
        memcpy(folder, of->path, n);
        folder[n] = 0;
        struct stat st;
        if (host_calls.lstat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;  // a link
    }
    if (on_remote_file_system(of->fd)) return false;
    const int fd = notice_fd();
    if (fd < 0 || !signals_here()) return false;
    const int file_watch = host_calls.inotify_add_watch(fd, of->path, FILE_EVENTS);
    if (file_watch < 0) return false;
    of->file_watch = file_watch;
    const int folder_watch = host_calls.inotify_add_watch(fd, folder, FOLDER_EVENTS);
    if (folder_watch < 0) {
        forget_notices(of);
        return false;
    }
    of->folder_watch = folder_watch;
    return true;
}

// Whether a file other than of still holds the watch wd.
static bool watch_shared(const open_file* of, int wd) {
    for (const open_file& other : files)
        if (&other != of && other.kind == FILE_MAPPED && (other.file_watch == wd || other.folder_watch == wd))
            return true;
    return false;
}

void forget_notices(open_file* of) {
    const int fd = notices.fd.load();
    for (int* wd : {&of->file_watch, &of->folder_watch}) {
        if (*wd > 0 && fd >= 0 && !watch_shared(of, *wd)) host_calls.inotify_rm_watch(fd, *wd);
        *wd = 0;
    }
    of->noticed = false;
}

int plat_file_may_have_changed(plat_file f) {
    open_file* of = file_of(f);
    if (!of || of->kind != FILE_MAPPED) return 1;
    switch (of->notice) {
    case NOTICE_NOT_ASKED:
        // The notices queued until now (those of watches given up when
        // files were closed) are taken too, with the stat that follows.
        of->notice = watch(of) ? NOTICE_WATCHED : NOTICE_UNTRUSTED;
        take_notices();
        of->noticed = false;
        return 1;
    case NOTICE_UNTRUSTED: return 1;
    case NOTICE_WATCHED: break;
    }
    if (!signals_here()) mark_all(true);
    take_notices();
    if (of->notice != NOTICE_WATCHED) return 1;
    const bool noticed = of->noticed;
    of->noticed = false;
    return noticed;
}

#else

void forget_notices(open_file*) {}

void plat_reset_notices() {}

int plat_file_may_have_changed(plat_file) { return 1; }

#endif
