// The ways a program can be ended or stopped from outside, on a POSIX host,
// in one table (CAUGHT).
//
// Stop signals (SIGINT, SIGTERM, SIGHUP) are only recorded: input ends, the
// program leaves its normal way and its status says which signal it was
// (plat_exit_status).  A second stop signal, or any other signal whose
// default ends the program (a fault, SIGABRT, SIGQUIT, SIGPIPE, the
// timers, the user signals, the resource limits...), ends it at once (so
// does the first stop signal of a program without a key loop): the
// terminal is given back through the hooks the backends registered, the
// temporary files of unfinished replacements are removed
// (platform/replacement.h), and the signal then takes its default course,
// so the parent sees the signal itself.  SIGTSTP gives the terminal back
// the same way and stops the program; when it continues (after SIGTSTP
// or SIGSTOP), the hooks registered for that take the terminal again and
// plat_take_continued says so once, so that the screen is drawn again.
// The one signal not in the table is that of the file change notices
// (plat_catch_notice_signal): a real-time signal, whose default also ends
// the program, caught before its descriptor can send it and kept caught
// to the end of the run; a notice only sets a flag.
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
#include <pthread.h>
#include <unistd.h>

namespace {

enum signal_kind {
    STOP,      // recorded: the program leaves its normal way
    FAULT,     // a fault of the program's own: always caught
    ENDS,      // ends the program, unless the parent ignored it
    WRITE,     // ends it too, or makes a write fail (plat_write_signals_as_errors)
    SUSPEND,   // gives the terminal back and stops
    CONTINUE,  // the program goes on after a stop
};

struct caught_signal {
    int sig;
    signal_kind kind;
};

// Every signal whose default action ends or stops the program, but
// SIGKILL and SIGSTOP, which cannot be caught, and SIGTTIN and SIGTTOU,
// which stop only a program that reads or sets the terminal from the
// background (it leaves the terminal as the program in front holds it).
const caught_signal CAUGHT[] = {
    {SIGINT, STOP},
    {SIGTERM, STOP},
    {SIGHUP, STOP},
    {SIGBUS, FAULT},
    {SIGSEGV, FAULT},
    {SIGILL, FAULT},
    {SIGFPE, FAULT},
    {SIGTRAP, FAULT},
    {SIGSYS, FAULT},
    {SIGABRT, ENDS},
    {SIGQUIT, ENDS},
    {SIGALRM, ENDS},
    {SIGUSR1, ENDS},
    {SIGUSR2, ENDS},
    {SIGXCPU, ENDS},
    {SIGVTALRM, ENDS},
    {SIGPROF, ENDS},
#ifdef SIGSTKFLT
    {SIGSTKFLT, ENDS},
#endif
#ifdef SIGPOLL
    {SIGPOLL, ENDS},
#endif
#ifdef SIGPWR
    {SIGPWR, ENDS},
#endif
    {SIGPIPE, WRITE},
    {SIGXFSZ, WRITE},
    {SIGTSTP, SUSPEND},
    {SIGCONT, CONTINUE},
};
const int CAUGHT_COUNT = sizeof CAUGHT / sizeof CAUGHT[0];
static_assert(CAUGHT_COUNT <= sizeof signal_dispositions::old / sizeof signal_dispositions::old[0],
              "one saved disposition for each signal caught");

// One for each backend that can hold the terminal (console, terminal
// screen), with room to spare.
const int MAX_RESTORE_HOOKS = 4;

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t continued = 0;  // plat_take_continued
bool stop_ends_program = false;       // plat_stop_signals_end_program
bool writes_fail = false;             // plat_write_signals_as_errors
void (*volatile restore_hooks[MAX_RESTORE_HOOKS])() = {};
void (*volatile continue_hooks[MAX_RESTORE_HOOKS])() = {};

void set_handler(int sig, void (*fn)(int, siginfo_t*, void*)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = fn;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    // Nothing else of ours runs while one of these handlers does.
    for (const caught_signal& c : CAUGHT)
        if (c.kind == STOP || c.kind == SUSPEND || c.kind == CONTINUE) sigaddset(&sa.sa_mask, c.sig);
    sigaction(sig, &sa, nullptr);
}

void set_ignored(int sig) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void run_hooks(void (*volatile* hooks)()) {
    for (int i = 0; i < MAX_RESTORE_HOOKS; i++) {
        void (*hook)() = hooks[i];
        if (hook) hook();
    }
}

// Gives the terminal back, removes what must not outlive the program and
// lets sig end it with its default action (a core dump where that is the
// default).  Returns only for a fault, whose instruction then runs again
// and ends the program the same way.
void die_of(int sig) {
    run_hooks(restore_hooks);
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

void on_continue(int, siginfo_t*, void*);

// Gives the terminal back and stops; returns once the program continues
// (on_continue has then taken the terminal again).
void on_suspend(int sig, siginfo_t*, void*) {
    int e = errno;
    run_hooks(restore_hooks);
    plat_raise_default(sig);
    set_handler(sig, on_suspend);
    errno = e;
}

void on_continue(int, siginfo_t*, void*) {
    int e = errno;
    run_hooks(continue_hooks);
    continued = 1;
    errno = e;
}

// The handler of a kind.
void (*handler_of(signal_kind kind))(int, siginfo_t*, void*) {
    switch (kind) {
    case STOP: return on_stop_signal;
    case SUSPEND: return on_suspend;
    case CONTINUE: return on_continue;
    default: return on_fatal_signal;
    }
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

// Registers fn in hooks once; nothing when hooks is full.
void add_hook(void (*volatile* hooks)(), void (*fn)()) {
    for (int i = 0; i < MAX_RESTORE_HOOKS; i++)
        if (hooks[i] == fn) return;
    for (int i = 0; i < MAX_RESTORE_HOOKS; i++) {
        if (!hooks[i]) {
            hooks[i] = fn;
            return;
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
    for (const caught_signal& c : CAUGHT) {
        if (c.kind == WRITE && writes_fail) {
            set_ignored(c.sig);
            continue;
        }
        struct sigaction old;
        if (c.kind != FAULT && sigaction(c.sig, nullptr, &old) == 0) {
            const bool ours = (old.sa_flags & SA_SIGINFO) && old.sa_sigaction == handler_of(c.kind);
            const bool plain = !(old.sa_flags & SA_SIGINFO);
            // A signal the parent has ignored (nohup, a background job)
            // stays ignored: it ends nothing.  A fault ignored would run
            // again.
            if (plain && old.sa_handler == SIG_IGN) continue;
            // Beyond the stop signals, whose handlers a terminal library
            // would make end the program at once, a signal the process
            // already handles stays its handler's (a fuzzing engine's
            // timer, its user signals).
            if (c.kind != STOP && !ours && !(plain && old.sa_handler == SIG_DFL)) continue;
        }
        set_handler(c.sig, handler_of(c.kind));
    }
}

void plat_stop_signals_end_program(void (*notice)()) {
    stop_ends_program = true;
    if (notice) plat_on_fatal_signal(notice);
    plat_catch_signals();
}

void plat_write_signals_as_errors() {
    writes_fail = true;
    plat_catch_signals();
}

void plat_on_fatal_signal(void (*restore)()) { add_hook(restore_hooks, restore); }

void plat_on_continue(void (*again)()) { add_hook(continue_hooks, again); }

int plat_take_continued() {
    if (!continued) return 0;
    continued = 0;
    return 1;
}

void save_signal_dispositions(signal_dispositions* d) {
    for (int i = 0; i < CAUGHT_COUNT; i++) sigaction(CAUGHT[i].sig, nullptr, &d->old[i]);
}

void restore_signal_dispositions(const signal_dispositions* d) {
    for (int i = 0; i < CAUGHT_COUNT; i++) sigaction(CAUGHT[i].sig, &d->old[i], nullptr);
}

// The file change notices come by SIGRTMIN + NOTICE_SIGNAL_STEP.  glibc
// keeps the real-time signals below SIGRTMIN for its threads; SIGRTMIN
// itself and the next few are those that timers and other libraries take
// first, so the notices keep out of their way, and the check below leaves
// the signal to anyone who took it before.
const int NOTICE_SIGNAL_STEP = 4;

// The notice signal once caught, else 0.
static int notice_signal = 0;

int plat_notice_signal() {
#ifdef SIGRTMIN
    const int sig = SIGRTMIN + NOTICE_SIGNAL_STEP;
    return sig <= SIGRTMAX ? sig : 0;
#else
    return 0;
#endif
}

int plat_catch_notice_signal(void (*on_notice)(int, siginfo_t*, void*)) {
#ifdef SIGRTMIN
    const int sig = plat_notice_signal();
    if (sig == 0) return 0;
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return 0;
    const bool ours = (old.sa_flags & SA_SIGINFO) && old.sa_sigaction == on_notice;
    if (!ours) {
        if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return 0;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = on_notice;
        sa.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        if (sigaction(sig, &sa, nullptr) != 0) return 0;
    }
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, sig);
    pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
    notice_signal = sig;
    return sig;
#else
    (void)on_notice;
    return 0;
#endif
}

void plat_hold_notice_signal(int hold) {
    if (notice_signal == 0) return;
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, notice_signal);
    pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &self, nullptr);
}

int plat_stop_signal() { return stop_signal; }

int plat_exit_status(int status) { return stop_signal ? 128 + stop_signal : status; }
