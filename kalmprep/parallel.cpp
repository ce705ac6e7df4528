// The workers of run_parallel: threads started on first need and kept
// for the rest of the process, so that a run of small steps pays for
// starting them once.  A call hands its tasks to the workers that are
// free and takes tasks itself; it waits only for the tasks that were
// taken, never for a worker to wake up: on a busy machine a worker can
// wait milliseconds for a core, and then finds nothing left to do.
#include "kalmprep/parallel.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// The most workers kept: more than any machine kalmprep asks for.
const int MAX_WORKERS = 64;

// One call's tasks.
struct job {
    const std::function<void(size_t)>* task;
    size_t tasks;
    std::atomic<size_t> next{0};  // the next task to take
    int helpers = 0;              // workers that may still join
    int active = 0;               // workers that joined and have not left
    bool closed = false;          // every task is taken: no worker joins now
};

struct pool_rec {
    pthread_mutex_t lock;
    pthread_cond_t work;  // a job was posted
    pthread_cond_t left;  // a worker left its job
    int workers;          // started
    job* current;         // the job being run, or null
    unsigned posted;      // jobs posted so far: a worker joins each once
};

pool_rec pool = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER, 0, nullptr, 0};

void take_tasks(job* j) {
    for (size_t i; (i = j->next.fetch_add(1)) < j->tasks;) (*j->task)(i);
}

// seen: the jobs posted when the worker was started (it joins the next).
void* worker_main(void* seen_then) {
    // Signals sent to the process go to the thread that asked for the
    // work, which holds them back while it puts files in place; a worker
    // stays alive then and must not take them.  A fault is the worker's
    // own and cannot wait (one held back ends the process): SIGBUS above
    // all, which the fault handler turns into the end of an input cut
    // short under the worker's reads.
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    unsigned seen = unsigned(reinterpret_cast<uintptr_t>(seen_then));
    pthread_mutex_lock(&pool.lock);
    for (;;) {
        job* j = pool.current;
        if (!j || pool.posted == seen || j->closed || j->helpers == 0) {
            pthread_cond_wait(&pool.work, &pool.lock);
            continue;
        }
        seen = pool.posted;
        --j->helpers;
        ++j->active;
        pthread_mutex_unlock(&pool.lock);
        take_tasks(j);
        pthread_mutex_lock(&pool.lock);
        if (--j->active == 0) pthread_cond_broadcast(&pool.left);
    }
    return nullptr;
}

// A child of fork has none of its parent's workers; it starts its own
// when it needs them.
void pool_after_fork() {
    pthread_mutex_init(&pool.lock, nullptr);
    pthread_cond_init(&pool.work, nullptr);
    pthread_cond_init(&pool.left, nullptr);
    pool.workers = 0;
    pool.current = nullptr;
}

// Starts workers until there are n (under the lock); fewer when the host
// refuses a thread.
void start_workers(int n) {
    static bool at_fork_set = false;
    if (!at_fork_set) {
        pthread_atfork(nullptr, nullptr, pool_after_fork);
        at_fork_set = true;
    }
    while (pool.workers < n) {
        pthread_t t;
        if (pthread_create(&t, nullptr, worker_main, reinterpret_cast<void*>(uintptr_t(pool.posted))) != 0) break;
        pthread_detach(t);
        ++pool.workers;
    }
}

}  // namespace

void run_parallel(int threads, size_t tasks, const std::function<void(size_t)>& task) {
    job j;
    j.task = &task;
    j.tasks = tasks;
    const size_t want = threads > 1 && tasks > 1 ? std::min(size_t(threads), tasks) - 1 : 0;
    int helpers = int(std::min(want, size_t(MAX_WORKERS)));
    if (helpers > 0) {
        pthread_mutex_lock(&pool.lock);
        if (pool.current) {
            helpers = 0;  // a call from a task, or from another thread: this one runs alone
        } else {
            start_workers(helpers);
            j.helpers = std::min(helpers, pool.workers);
            helpers = j.helpers;
            if (helpers > 0) {
                pool.current = &j;
                ++pool.posted;
                // Only as many workers as may join are woken.
                for (int k = 0; k < helpers; ++k) pthread_cond_signal(&pool.work);
            }
        }
        pthread_mutex_unlock(&pool.lock);
    }
    take_tasks(&j);
    if (helpers == 0) return;
    pthread_mutex_lock(&pool.lock);
    j.closed = true;
    while (j.active > 0) pthread_cond_wait(&pool.left, &pool.lock);
    pool.current = nullptr;
    pthread_mutex_unlock(&pool.lock);
}
