// The helper thread of the file layer, one for the process.  It writes
// behind: with one buffer of a replacement at a time, it writes the buffer
// at the file's position and starts the host's write-back of it, so that
// neither the copy into the page cache nor the write-back that the
// install's fsync waits for is left for the caller, who touches the file's
// descriptor only when no buffer of it is with the helper.  And it reads
// ahead: it brings the pages of a range of a mapping in, a hint that it
// may drop or find unmapped by then (a range past a file's end is refused,
// never faults).  What each buys is in bench/kalmidx/README.md.
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/file_slots.h"
#include "platform/host_calls.h"

struct helper_rec {
    pthread_mutex_t lock;
    pthread_cond_t changed;  // a buffer was handed over, or written
    bool started;
    bool busy;   // a buffer is with the helper
    bool taken;  // and the helper has begun on it
    bool ok;     // the last buffer was written whole
    int fd;
    const unsigned char* buf;
    size_t len;
    open_file* owner;
    bool populate;  // a range is waiting to be brought in
    unsigned char* populate_at;
    size_t populate_len;
};

static helper_rec helper = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, false, false, false, true, -1,
                            nullptr, 0, nullptr, false, nullptr, 0};

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older hosts refuse it, and nothing is lost
#endif

static void* helper_main(void*) {
    pthread_mutex_lock(&helper.lock);
    for (;;) {
        while (!helper.busy && !helper.populate) pthread_cond_wait(&helper.changed, &helper.lock);
        if (!helper.busy) {
            unsigned char* at = helper.populate_at;
            const size_t len = helper.populate_len;
            helper.populate = false;
            pthread_mutex_unlock(&helper.lock);
            host_calls.madvise(at, len, MADV_POPULATE_READ);
            pthread_mutex_lock(&helper.lock);
            continue;
        }
        const int fd = helper.fd;
        const unsigned char* p = helper.buf;
        const size_t n = helper.len;
        helper.taken = true;
        pthread_mutex_unlock(&helper.lock);
        const off_t at = host_calls.lseek(fd, 0, SEEK_CUR);
        const bool ok = write_all(fd, p, n);
        if (ok && at >= 0) host_calls.write_back(fd, at, (off_t)n);
        pthread_mutex_lock(&helper.lock);
        helper.ok = ok;
        helper.busy = false;
        pthread_cond_broadcast(&helper.changed);
    }
    return nullptr;
}

// A child of fork has no helper thread; it starts its own when it needs one.
static void helper_after_fork() {
    pthread_mutex_init(&helper.lock, nullptr);
    pthread_cond_init(&helper.changed, nullptr);
    helper.started = false;
    helper.busy = false;
    helper.owner = nullptr;
    helper.populate = false;
}

// Starts the helper thread once, with every signal blocked in it, so that
// the program's signal handlers run in the caller's thread only.
static bool helper_running() {
    if (helper.started) return true;
    static bool at_fork_set = false;
    if (!at_fork_set) {
        pthread_atfork(nullptr, nullptr, helper_after_fork);
        at_fork_set = true;
    }
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pthread_t t;
    bool ok = pthread_create(&t, nullptr, helper_main, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!ok) return false;
    pthread_detach(t);
    helper.started = true;
    return true;
}

void populate_behind(unsigned char* at, size_t len) {
    if (!helper_running()) return;
    pthread_mutex_lock(&helper.lock);
    helper.populate_at = at;
    helper.populate_len = len;
    helper.populate = true;
    pthread_cond_broadcast(&helper.changed);
    pthread_mutex_unlock(&helper.lock);
}

// A buffer the helper has not begun on (its thread has had no processor
// yet, on a busy machine) is taken back and written here instead, so that
// writing behind never costs more than writing at once.
void finish_write_behind(open_file* of) {
    if (!of->in_flight) return;
    pthread_mutex_lock(&helper.lock);
    if (helper.busy && !helper.taken && helper.owner == of) {
        const unsigned char* p = helper.buf;
        const size_t n = helper.len;
        helper.busy = false;
        helper.owner = nullptr;
        pthread_mutex_unlock(&helper.lock);
        of->in_flight = false;
        if (!write_all(of->fd, p, n)) of->failed = true;
        return;
    }
    while (helper.busy) pthread_cond_wait(&helper.changed, &helper.lock);
    if (helper.owner == of && !helper.ok) of->failed = true;
    helper.owner = nullptr;
    pthread_mutex_unlock(&helper.lock);
    of->in_flight = false;
}

bool write_behind(open_file* of) {
    for (int i = 0; i < MAX_OPEN_FILES; i++) finish_write_behind(&files[i]);
    if (of->failed) return false;
    if (!helper_running()) return flush_writes(of);
    pthread_mutex_lock(&helper.lock);
    helper.fd = of->fd;
    helper.buf = of->data;
    helper.len = of->buf_len;
    helper.owner = of;
    helper.ok = true;
    helper.taken = false;
    helper.busy = true;
    pthread_cond_broadcast(&helper.changed);
    pthread_mutex_unlock(&helper.lock);
    of->in_flight = true;
    unsigned char* next = of->spare;
    of->spare = of->data;
    of->data = next;
    of->buf_len = 0;
    return true;
}
