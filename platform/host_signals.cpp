// The ways a program can be ended from outside, on a POSIX host.
//
// Stop signals (SIGINT, SIGTERM, SIGHUP) are only recorded: input ends, the
// program leaves its normal way and its status says which signal it was
// (plat_exit_status).  A second stop signal, or a fatal one (SIGBUS,
// SIGSEGV, SIGABRT, SIGQUIT, SIGFPE), ends the program at once (so does
// the first stop signal of a program without a key loop): the terminal is
// given back through the hooks the backends registered, the temporary
// files of unfinished replacements are removed (platform/replacement.h),
// and the signal then takes its default course, so the parent sees the
// signal itself.
// Everything done inside a handler is async-signal-safe: stores to
// volatile flags, write(2), tcsetattr(3), unlink(2), sigaction(2), raise(3)
// and, for a fault on a file mapping, mmap(2) (a plain system call here).
#include "platform/host_files.h"
#include "platform/host_signals.h"
#include "platform/platform.h"
#include "platform/replacement.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const int FATAL_SIGNALS[] = {SIGBUS, SIGSEGV, SIGABRT, SIGQUIT, SIGFPE};
static_assert(sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0] + sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0] ==
                  sizeof signal_dispositions::old / sizeof signal_dispositions::old[0],
              "one saved disposition for each signal caught");

// One for each backend that can hold the terminal (console, terminal
// screen), with room to spare.
const int MAX_RESTORE_HOOKS = 4;

volatile sig_atomic_t stop_signal = 0;
bool stop_ends_program = false;  // plat_stop_signals_end_program
void (*volatile restore_hooks[MAX_RESTORE_HOOKS])() = {};

void set_handler(int sig, void (*fn)(int, siginfo_t*, void*)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = fn;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    // Nothing else of ours runs while one of these handlers does.
    for (int s : STOP_SIGNALS) sigaddset(&sa.sa_mask, s);
    sigaction(sig, &sa, nullptr);
}

// Gives the terminal back, removes what must not outlive the program and
// lets sig end it with its default action (a core dump where that is the
// default).  Returns only for a fault, whose instruction then runs again
// and ends the program the same way.
void die_of(int sig) {
    for (int i = 0; i < MAX_RESTORE_HOOKS; i++) {
        void (*hook)() = restore_hooks[i];
        if (hook) hook();
    }
    remove_temporaries();
    plat_raise_default(sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
    int e = errno;
    if (sig == SIGBUS && info && plat_files_take_fault(info->si_addr)) {
        errno = e;
        return;  // a file shrank or failed: the read goes on over zeros
    }
    die_of(sig);
    errno = e;
}

void on_stop_signal(int sig, siginfo_t*, void*) {
    if (stop_signal != 0 || stop_ends_program) {
        die_of(sig);  // asked twice: the normal way out is not coming
        return;
    }
    stop_signal = sig;
}

// Descriptors 0, 1 and 2 are opened on /dev/null when they are closed, so
// that no file the program opens later can take their place and receive
// what is meant for standard output.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (n < 0) _exit(127);  // nothing can be said and nothing is safe
        if (n != fd) {
            dup2(n, fd);
            close(n);
        }
    }
}

}  // namespace

void plat_raise_default(int sig) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    sigprocmask(SIG_UNBLOCK, &self, nullptr);  // delivered now, not after the handler
    raise(sig);
}

void plat_start() {
    open_standard_descriptors();
    plat_catch_signals();
}

void plat_catch_signals() {
    for (int s : STOP_SIGNALS) {
        struct sigaction old;
        // A stop signal the parent has ignored (nohup, a background job)
        // stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_IGN)
            continue;
        set_handler(s, on_stop_signal);
    }
    for (int s : FATAL_SIGNALS) set_handler(s, on_fatal_signal);
}

void plat_write_signals_as_errors() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void plat_stop_signals_end_program(void (*notice)()) {
    stop_ends_program = true;
    if (notice) plat_on_fatal_signal(notice);
    plat_catch_signals();
}

void plat_on_fatal_signal(void (*restore)()) {
    for (int i = 0; i < MAX_RESTORE_HOOKS; i++)
        if (restore_hooks[i] == restore) return;
    for (int i = 0; i < MAX_RESTORE_HOOKS; i++) {
        if (!restore_hooks[i]) {
            restore_hooks[i] = restore;
            return;
        }
    }
}

void save_signal_dispositions(signal_dispositions* d) {
    int i = 0;
    for (int s : STOP_SIGNALS) sigaction(s, nullptr, &d->old[i++]);
    for (int s : FATAL_SIGNALS) sigaction(s, nullptr, &d->old[i++]);
}

void restore_signal_dispositions(const signal_dispositions* d) {
    int i = 0;
    for (int s : STOP_SIGNALS) sigaction(s, &d->old[i++], nullptr);
    for (int s : FATAL_SIGNALS) sigaction(s, &d->old[i++], nullptr);
}

int plat_stop_signal() { return stop_signal; }

int plat_exit_status(int status) { return stop_signal ? 128 + stop_signal : status; }
