// The kalmprep program as a user runs it: options in their usual
// spellings, outputs that are never lost, paths that must not be mixed up,
// and --check.  Each test works in a folder of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dict/config_text.h"
#include "platform/host_calls.h"
#include "platform/pair_install.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

// kalmprep's main, linked into the test (kalmprep_program.cpp).
int kalmprep_program_main(int argc, char** argv);

namespace {

// Longest a run may take before the test gives up on it.
const int RUN_DEADLINE_MS = 60000;

struct run_result {
    bool exited = false;
    int status = -1;  // exit status, or the signal that ended it
    bool signaled = false;
    std::string errors;  // what it wrote on standard error
};

class Kalmprep : public ::testing::Test {
protected:
    temp_folder folder;
    const std::string dir = folder.path();

    void SetUp() override {
        // SIGCHLD waits in sigtimedwait, so it must never be delivered.
        sigset_t chld;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        sigprocmask(SIG_BLOCK, &chld, nullptr);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Starts kalmprep in the test's folder with args; its standard input is
    // stdin_path (or /dev/null), its errors go to a file.  before_exec runs
    // in the child.  in_process: the child runs the program's code linked
    // into the test, with what before_exec changed, instead of the program.
    // A stdin_path of "|" followed by text makes standard input a pipe that
    // already holds the text, its end closed.
    pid_t start(const std::vector<std::string>& args, const std::string& stdin_path = "",
                const std::function<void()>& before_exec = nullptr, bool in_process = false) {
        const std::string err = path(".errors");
        int pipe_fds[2] = {-1, -1};
        if (stdin_path.rfind("|", 0) == 0) {
            // Small enough for the pipe's buffer: all of it is there before the child starts.
            if (pipe(pipe_fds) != 0 || write(pipe_fds[1], stdin_path.data() + 1, stdin_path.size() - 1) !=
                                           ssize_t(stdin_path.size() - 1))
                ADD_FAILURE() << "no pipe";
            close(pipe_fds[1]);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int in = pipe_fds[0] >= 0 ? pipe_fds[0]
                                            : open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int out = open("/dev/null", O_WRONLY);
            if (in < 0 || e < 0 || out < 0) _exit(126);
            dup2(in, 0);
            dup2(out, 1);
            dup2(e, 2);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (before_exec) before_exec();
            std::vector<char*> argv{const_cast<char*>(KALMPREP_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (in_process) _exit(kalmprep_program_main(int(argv.size() - 1), argv.data()));
            execv(KALMPREP_PATH, argv.data());
            _exit(127);
        }
        if (pipe_fds[0] >= 0) close(pipe_fds[0]);
        return pid;
    }

    // Waits for the child to end (or, with stopped, to stop), at most until
    // the deadline; a child that overruns it is killed and the test fails.
    run_result wait_for(pid_t pid, bool stopped = false) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RUN_DEADLINE_MS);
        sigset_t chld;
        sigemptyset(&chld);
        sigaddset(&chld, SIGCHLD);
        run_result r;
        for (;;) {
            siginfo_t info;
            std::memset(&info, 0, sizeof info);
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | (stopped ? WSTOPPED : 0)) == 0 &&
                info.si_pid == pid) {
                r.exited = info.si_code == CLD_EXITED;
                r.signaled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
                r.status = info.si_status;
                break;
            }
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::milliseconds(0)) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                ADD_FAILURE() << "kalmprep did not finish in time";
                return r;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            const struct timespec ts = {time_t(ms / 1000), long(ms % 1000) * 1000000};
            sigtimedwait(&chld, nullptr, &ts);
        }
        r.errors = read_file(path(".errors"));
        return r;
    }

    // kalmidx in the test's folder (it reads kalmor/kalmor.txt, writes
    // kalmor/kalmor.idx), its input ended so that it does not wait for a key.
    run_result run_kalmidx() {
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (chdir(dir.c_str()) != 0 || null < 0) _exit(126);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl(KALMIDX_PATH, KALMIDX_PATH, (char*)nullptr);
            _exit(127);
        }
        return wait_for(pid);
    }

    run_result run(const std::vector<std::string>& args, const std::string& stdin_path = "",
                   const std::function<void()>& before_exec = nullptr) {
        return wait_for(start(args, stdin_path, before_exec));
    }

    // The names in a folder of the test, dot files included.
    std::vector<std::string> names_in(const std::string& sub) const {
        std::vector<std::string> names;
        DIR* d = opendir(path(sub).c_str());
        if (!d) return names;
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    // A word list of n entries.
    std::string word_list(int n, const char* tag) const {
        std::string s;
        for (int i = 0; i < n; ++i) s += "단어" + std::to_string(i) + "\t" + tag + " 뜻 " + std::to_string(i) + "\n";
        return s;
    }

    // kalmor/kalmor.txt and kalmor.idx from a small list: the pair a run
    // must leave as it was when it fails.
    void make_old_pair() {
        write_file(path("old.txt"), word_list(50, "old"));
        ASSERT_EQ(run({"-q", "old.txt", "--dict", "."}).status, 0);
        old_text = read_file(path("kalmor/kalmor.txt"));
        old_index = read_file(path("kalmor/kalmor.idx"));
        ASSERT_FALSE(old_text.empty());
    }

    void expect_old_pair_untouched() {
        EXPECT_EQ(read_file(path("kalmor/kalmor.txt")), old_text);
        EXPECT_EQ(read_file(path("kalmor/kalmor.idx")), old_index);
        EXPECT_EQ(names_in("kalmor"), (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
    }

    std::string old_text, old_index;
};

TEST_F(Kalmprep, RefusesOutputsThatAreTheInputOrEachOther) {
    const std::string words = "나\tb\n가\ta\n";
    write_file(path("words.txt"), words);
    ASSERT_EQ(symlink("words.txt", path("link.txt").c_str()), 0);
    ASSERT_EQ(link(path("words.txt").c_str(), path("hard.txt").c_str()), 0);
    mkdir(path("sub").c_str(), 0755);
    struct row {
        const char* name;
        std::vector<std::string> args;
        bool from_stdin;
        const char* message;
    } rows[] = {
        {"output is the input", {"words.txt", "-o", "words.txt"}, false, "the output words.txt is the input"},
        {"spelled another way", {"words.txt", "-o", "sub/../words.txt"}, false, "is the input"},
        {"through a symbolic link", {"words.txt", "-o", "link.txt"}, false, "is the input"},
        {"through a hard link", {"words.txt", "-o", "hard.txt"}, false, "is the input"},
        {"index is the input", {"words.txt", "-o", "out.txt", "-i", "./words.txt"}, false, "the index ./words.txt is the input"},
        {"index is the output", {"words.txt", "-o", "new/out.txt", "-i", "new/./out.txt"}, false, "is the output"},
        {"standard input is the output", {"-", "-o", "words.txt"}, true, "is the input"},
        {"both on standard output", {"words.txt", "-o", "-", "-i", "-"}, false, "is the output"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const run_result got = run(r.args, r.from_stdin ? path("words.txt") : "");
        EXPECT_EQ(got.status, 1);
        EXPECT_NE(got.errors.find(r.message), std::string::npos) << got.errors;
        EXPECT_NE(got.errors.find("refused"), std::string::npos) << got.errors;
        EXPECT_EQ(read_file(path("words.txt")), words);
        EXPECT_EQ(names_in(""), (std::vector<std::string>{".errors", "hard.txt", "link.txt", "sub", "words.txt"}));
    }
}

// Every usual spelling of the options with values, short and long.
TEST_F(Kalmprep, TakesOptionsInEveryUsualSpelling) {
    write_file(path("words.txt"), "똠\tx\n");
    const std::string star = "*/x\r\n", hash = "?#x\r\n";
    struct row {
        std::vector<std::string> options;
        std::string output;
    } rows[] = {
        {{"-r"}, "?/x\r\n"},
        {{"-r*"}, star},
        {{"-r", "*"}, star},
        {{"-r=*"}, star},
        {{"--replace=*"}, star},
        {{"--replace", "*"}, star},
        {{"--rep=*"}, star},
        {{"-r", "-s#"}, hash},
        {{"-r", "-s", "#"}, hash},
        {{"-r", "-s=#"}, hash},
        {{"-r", "--separator=#"}, hash},
        {{"-r", "--separator", "#"}, hash},
        {{"-qr*", "-e", "utf-8"}, star},
        {{"--encoding=UTF-8", "--replace=*"}, star},
    };
    for (const row& r : rows) {
        std::string name;
        for (const std::string& o : r.options) name += o + " ";
        SCOPED_TRACE(name);
        std::vector<std::string> args = r.options;
        args.insert(args.end(), {"words.txt", "-o", "out.txt"});
        const run_result got = run(args);
        EXPECT_EQ(got.status, 0) << got.errors;
        EXPECT_EQ(hex(read_file(path("out.txt"))), hex(r.output));
    }
    EXPECT_EQ(run({"-s", "ab", "words.txt", "-o", "out.txt"}).status, 2);
    EXPECT_EQ(run({"--no-such-option", "words.txt"}).status, 2);
    EXPECT_EQ(run({"words.txt", "-o"}).status, 2);
}

// Missing folders are made, by -o and -i as by --dict.
TEST_F(Kalmprep, MakesTheFoldersOfItsOutputs) {
    write_file(path("words.txt"), "가\t뜻\n");
    ASSERT_EQ(run({"-q", "words.txt", "-o", "mydict/kalmor/kalmor.txt", "-i", "mydict/kalmor/kalmor.idx"}).status, 0);
    EXPECT_EQ(read_file(path("mydict/kalmor/kalmor.txt")), ks("가") + "/" + ks("뜻") + "\r\n");
    EXPECT_EQ(read_file(path("mydict/kalmor/kalmor.idx")).size(), 4u);  // one line, one offset
    ASSERT_EQ(run({"-q", "words.txt", "--dict=a/b"}).status, 0);
    EXPECT_EQ(read_file(path("a/b/kalmor/kalmor.txt")), read_file(path("mydict/kalmor/kalmor.txt")));
    EXPECT_EQ(read_file(path("a/b/kalmor/kalmor.idx")), read_file(path("mydict/kalmor/kalmor.idx")));
    EXPECT_EQ(run({"words.txt", "--dict", "c", "-o", "x.txt"}).status, 2);
}

// "-" reads standard input, mapped when it is a file, read when a pipe.
TEST_F(Kalmprep, ReadsStandardInputFromAFileOrAPipe) {
    const std::string words = "나\tb\n가\ta\n";
    const std::string want = ks("가") + "/a\r\n" + ks("나") + "/b\r\n";
    write_file(path("words.txt"), words);
    EXPECT_EQ(run({"-q", "-", "-o", "from_file.txt"}, path("words.txt")).status, 0);
    EXPECT_EQ(hex(read_file(path("from_file.txt"))), hex(want));
    const run_result r = run({"-", "-o", "from_pipe.txt"}, "|" + words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(hex(read_file(path("from_pipe.txt"))), hex(want));
    EXPECT_NE(r.errors.find("kalmprep: <stdin> read as UTF-8"), std::string::npos) << r.errors;
}

// The first write of an output stops the process (SIGSTOP), once, so that
// a test can signal it while the new text is being written.
ssize_t pwrite_then_stop(int fd, const void* buf, size_t n, off_t offset) {
    static bool stopped = false;
    const ssize_t w = host_calls_default.pwrite(fd, buf, n, offset);
    if (!stopped) {
        stopped = true;
        raise(SIGSTOP);
    }
    return w;
}

// A signal during the write of a large list leaves the old pair exactly as
// it was and no temporary file.  The run (kalmprep's code in a child of
// the test) stops once the first block of the new text is written, so the
// signal arrives mid-write.
TEST_F(Kalmprep, ASignalDuringTheWriteLeavesTheOldPair) {
    make_old_pair();
    std::string big;
    for (int i = 0; i < 60000; ++i) big += "낱말" + std::to_string(i * 7919 % 60000) + "\t" + std::string(60, 'd') + "\n";
    write_file(path("big.txt"), big);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const pid_t pid = start(
            {"-q", "big.txt", "--dict", "."}, "", [] { host_calls.pwrite = pwrite_then_stop; }, true);
        const run_result paused = wait_for(pid, true);
        ASSERT_FALSE(paused.exited) << paused.errors;
        // Mid-write: the new text is there under a temporary name.
        EXPECT_EQ(names_in("kalmor").size(), 4u);
        kill(pid, sig);
        kill(pid, SIGCONT);
        const run_result r = wait_for(pid);
        EXPECT_TRUE(r.signaled);
        EXPECT_EQ(r.status, sig);
        EXPECT_NE(r.errors.find("interrupted; no file was changed"), std::string::npos) << r.errors;
        expect_old_pair_untouched();
    }
    // The same run, not stopped, replaces both.
    EXPECT_EQ(run({"-q", "big.txt", "--dict", "."}).status, 0);
    EXPECT_NE(read_file(path("kalmor/kalmor.txt")), old_text);
}

// The first write of the configuration beside a dictionary stops the
// process, once: by then the text and its index are in place.
ssize_t pwrite_stop_at_config(int fd, const void* buf, size_t n, off_t offset) {
    static bool stopped = false;
    const ssize_t w = host_calls_default.pwrite(fd, buf, n, offset);
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t k = readlink(link, target, sizeof target - 1);
    if (!stopped && k > 0) {
        target[k] = '\0';
        if (std::strstr(target, "kalmor.cfg")) {
            stopped = true;
            raise(SIGSTOP);
        }
    }
    return w;
}

// A stop signal while kalmor.cfg is written, after the pair went in, says
// what stays instead of claiming that nothing changed.
TEST_F(Kalmprep, ASignalWhileTheConfigurationIsWrittenSaysThePairStays) {
    write_file(path("words.txt"), "apple|a fruit\nbook|a thing to read\n");
    const pid_t pid = start(
        {"-q", "-s", "|", "words.txt", "--dict", "."}, "",
        [] { host_calls.pwrite = pwrite_stop_at_config; }, true);
    const run_result paused = wait_for(pid, true);
    ASSERT_FALSE(paused.exited) << paused.errors;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT);
    const run_result r = wait_for(pid);
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.errors.find("no file was changed"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("the files already put in place stay"), std::string::npos) << r.errors;
    EXPECT_NE(read_file(path("kalmor/kalmor.txt")).find("apple|a fruit"), std::string::npos);
    const std::vector<std::string> names = names_in("kalmor");
    EXPECT_EQ(names, (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
}

// A write that fails part way leaves the old pair and no temporary file:
// past a file size limit (`ulimit -f`, as a full disk would), or to a
// standard output whose reader is gone (`kalmprep ... -o - | true`), each
// with the signal's default action, as a shell leaves it.  Either is a
// failed write with its message, not a death by SIGXFSZ or SIGPIPE.
TEST_F(Kalmprep, AFailedWriteLeavesTheOldPair) {
    make_old_pair();
    write_file(path("big.txt"), word_list(20000, "new"));
    const struct {
        const char* name;
        std::vector<std::string> args;
        void (*before_exec)();
        const char* message;
    } cases[] = {
        {"file size limit",
         {"-q", "big.txt", "--dict", "."},
         [] {
             signal(SIGXFSZ, SIG_DFL);
             const struct rlimit small = {64 << 10, 64 << 10};
             setrlimit(RLIMIT_FSIZE, &small);
         },
         "cannot write ./kalmor/kalmor.txt: File too large; nothing was changed"},
        {"pipe nobody reads",
         {"-q", "big.txt", "-o", "-", "-i", "kalmor/kalmor.idx"},
         [] {
             signal(SIGPIPE, SIG_DFL);
             int p[2];
             if (pipe(p) != 0) _exit(122);
             close(p[0]);
             dup2(p[1], 1);
             close(p[1]);
         },
         "cannot write -: Broken pipe; nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run(c.args, "", c.before_exec);
        EXPECT_TRUE(r.exited) << r.status;
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        expect_old_pair_untouched();
    }
}

// The file that map_then_cut cuts to a tenth of its size once it is
// mapped, as another program would while kalmprep reads it.
const char* file_to_cut = nullptr;

void* map_then_cut(void* at, size_t n, int prot, int flags, int fd, off_t offset) {
    void* m = host_calls_default.mmap(at, n, prot, flags, fd, offset);
    struct stat st;
    if (m != MAP_FAILED && file_to_cut && stat(file_to_cut, &st) == 0 && truncate(file_to_cut, st.st_size / 10) == 0)
        file_to_cut = nullptr;
    return m;
}

// The input cut short while it is read (just after it is mapped): the
// read ends where the file ends now, with no SIGBUS, and the run says the
// input changed, with status 1, leaving the old pair as it was; --check
// of a text cut short the same way says so too.  (kalmprep's code in a
// child of the test, with the mapping call swapped.)
TEST_F(Kalmprep, AnInputCutShortWhileItIsReadIsRefused) {
    make_old_pair();
    write_file(path("cut.txt"), word_list(100000, "new"));
    run_result r = wait_for(start(
        {"-q", "cut.txt", "--dict", "."}, "", [] {
            file_to_cut = "cut.txt";
            host_calls.mmap = map_then_cut;
        },
        true));
    EXPECT_TRUE(r.exited) << r.status;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("kalmprep: cut.txt changed while it was read (another program wrote, cut or replaced "
                            "it); nothing written"),
              std::string::npos)
        << r.errors;
    expect_old_pair_untouched();

    write_file(path("words.txt"), word_list(100000, "new"));
    ASSERT_EQ(run({"-q", "words.txt", "-o", "dict.txt"}).status, 0);
    r = wait_for(start(
        {"--check", "dict.txt"}, "", [] {
            file_to_cut = "dict.txt";
            host_calls.mmap = map_then_cut;
        },
        true));
    EXPECT_TRUE(r.exited) << r.status;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("kalmprep: dict.txt changed while it was read"), std::string::npos) << r.errors;
}

// The second rename of the run stops the process (SIGSTOP) before it is
// made: the moment a kill -9, a power loss or a second run would find the
// new text beside the old index.
int rename_second_stops(const char* from, const char* to) {
    static int calls = 0;
    if (++calls == 2) raise(SIGSTOP);
    return host_calls_default.rename(from, to);
}

// The first rename raises SIGTERM, which waits until the install is done.
int rename_under_sigterm(const char* from, const char* to) {
    raise(SIGTERM);
    return host_calls_default.rename(from, to);
}

// kill -9 between the two renames: while the run is stopped there it
// holds the folder's lock and --check tells its index from one that fits;
// afterwards the next writer there completes the install when both new
// files are whole, and puts the old pair back when one is lost.
TEST_F(Kalmprep, AnInstallCutShortIsCompletedOrRolledBackByTheNextWriter) {
    write_file(path("new.txt"), word_list(80, "new"));
    ASSERT_EQ(run({"-q", "new.txt", "-o", "ref.txt", "-i", "ref.idx"}).status, 0);
    const std::string new_text = read_file(path("ref.txt")), new_index = read_file(path("ref.idx"));
    for (const bool lose_the_index : {false, true}) {
        SCOPED_TRACE(lose_the_index ? "the new index lost" : "both new files whole");
        make_old_pair();
        const pid_t pid = start(
            {"-q", "new.txt", "--dict", "."}, "", [] { host_calls.rename = rename_second_stops; }, true);
        const run_result paused = wait_for(pid, true);
        ASSERT_FALSE(paused.exited) << paused.errors;
        EXPECT_EQ(read_file(path("kalmor/kalmor.txt")), new_text);
        EXPECT_EQ(read_file(path("kalmor/kalmor.idx")), old_index);
        const int folder = open(path("kalmor").c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_EQ(flock(folder, LOCK_EX | LOCK_NB), -1);  // a second writer waits
        EXPECT_EQ(errno, EWOULDBLOCK);
        const run_result check = run({"--check", "kalmor/kalmor.txt"});
        EXPECT_EQ(check.status, 1) << check.errors;
        EXPECT_NE(check.errors.find("not at the start of a line"), std::string::npos) << check.errors;
        kill(pid, SIGKILL);
        EXPECT_TRUE(wait_for(pid).signaled);
        EXPECT_EQ(flock(folder, LOCK_EX | LOCK_NB), 0);  // the dead run's lock freed itself
        close(folder);
        std::string index_temp;
        for (const std::string& name : names_in("kalmor"))
            if (name.rfind("kalmor.idx.", 0) == 0 && name.find(".old") == std::string::npos) index_temp = name;
        ASSERT_FALSE(index_temp.empty());
        if (lose_the_index) {
            // kalmidx, the next writer here, puts the old text back first,
            // then indexes it.
            unlink(path("kalmor/" + index_temp).c_str());
            EXPECT_EQ(run_kalmidx().status, 0);
        } else {
            EXPECT_EQ(pair_recover(path("kalmor/kalmor.txt").c_str()), 1);
        }
        EXPECT_EQ(read_file(path("kalmor/kalmor.txt")), lose_the_index ? old_text : new_text);
        EXPECT_EQ(read_file(path("kalmor/kalmor.idx")), lose_the_index ? old_index : new_index);
        EXPECT_EQ(names_in("kalmor"), (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
        EXPECT_EQ(run({"--check", "kalmor/kalmor.txt"}).status, 0);
    }
    // A run that finds the journal completes the install before its own.
    make_old_pair();
    const pid_t pid =
        start(
            {"-q", "new.txt", "--dict", "."}, "", [] { host_calls.rename = rename_second_stops; }, true);
    ASSERT_FALSE(wait_for(pid, true).exited);
    kill(pid, SIGKILL);
    wait_for(pid);
    write_file(path("other.txt"), word_list(30, "other"));
    EXPECT_EQ(run({"-q", "other.txt", "--dict", "."}).status, 0);
    EXPECT_EQ(run({"--check", "kalmor/kalmor.txt"}).status, 0);
    EXPECT_EQ(names_in("kalmor"), (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
}

int flock_unsupported(int, int) {
    errno = ENOLCK;
    return -1;
}
int flock_fails(int, int) {
    errno = EIO;
    return -1;
}

// A file system that keeps no locks still gets the pair put in place
// together; a lock that fails otherwise stops the run before it writes.
TEST_F(Kalmprep, AFolderThatTakesNoLocksAndALockThatFails) {
    make_old_pair();
    write_file(path("new.txt"), word_list(80, "new"));
    run_result r = wait_for(
        start(
            {"-q", "new.txt", "--dict", "."}, "", [] { host_calls.flock = flock_fails; }, true));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("cannot lock the folder of ./kalmor/kalmor.txt: Input/output error; nothing was changed"),
              std::string::npos)
        << r.errors;
    expect_old_pair_untouched();
    r = wait_for(start(
        {"-q", "new.txt", "--dict", "."}, "", [] { host_calls.flock = flock_unsupported; }, true));
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(read_file(path("kalmor/kalmor.txt")), old_text);
    EXPECT_EQ(run({"--check", "kalmor/kalmor.txt"}).status, 0);
}

// A stop signal that arrives while the pair is put in place waits for the
// install, and the completed run then ends as one: status 0, both new.
TEST_F(Kalmprep, AStopSignalDuringTheInstallEndsACompletedRun) {
    make_old_pair();
    write_file(path("new.txt"), word_list(80, "new"));
    const run_result in = wait_for(
        start(
            {"-q", "new.txt", "--dict", "."}, "", [] { host_calls.rename = rename_under_sigterm; }, true));
    EXPECT_TRUE(in.exited) << in.errors;
    EXPECT_EQ(in.status, 0) << in.errors;
    EXPECT_NE(read_file(path("kalmor/kalmor.txt")), old_text);
    EXPECT_EQ(run({"--check", "kalmor/kalmor.txt"}).status, 0);
    EXPECT_EQ(names_in("kalmor"), (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
}

// The steps of putting a pair in place as the host sees them, one line
// each, appended by the child's swapped host calls to a file of the
// test's folder (a line is one write to a file opened O_APPEND, whole
// even when two threads write at once): "fsync NAME" for a file (its
// temporary name cut to its target's), "fsync folder", "rename NAME".
const char* const STEPS_FILE = ".steps";

void note_step(const std::string& step) {
    const std::string line = step + "\n";
    const int fd = open(STEPS_FILE, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, line.data(), line.size()) != ssize_t(line.size())) _exit(125);
    close(fd);
}

// The target a path names: "kalmor.txt" for ".../kalmor.txt.PID-N.part" too.
std::string target_name(std::string path) {
    path = path.substr(path.rfind('/') + 1);
    const size_t part = path.rfind(".part");
    if (part != std::string::npos && part > 0 && part + 5 == path.size()) path = path.substr(0, path.rfind('.', part - 1));
    return path;
}

int fsync_noted(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        note_step("fsync folder");
    } else {
        char link[4096];
        const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        note_step("fsync " + (n > 0 ? target_name(std::string(link, size_t(n))) : std::string("?")));
    }
    return host_calls_default.fsync(fd);
}

int rename_noted(const char* from, const char* to) {
    note_step("rename " + target_name(to));
    return host_calls_default.rename(from, to);
}

// Each new file is on the disk before its name moves, and so is the
// journal naming both (platform/pair_install.h) with the links to the old
// files (a folder sync); the text is renamed first, each rename is on the
// disk (the folder synced) before the next step, and the journal's
// removal before the run ends.  The two files' fsyncs may run at once,
// each exactly once.
TEST_F(Kalmprep, EachFileIsSyncedBeforeItsRenameAndTheFolderAfter) {
    if (access("/proc/self/fd", F_OK) != 0) GTEST_SKIP() << "no /proc/self/fd";
    make_old_pair();
    write_file(path("new.txt"), word_list(3000, "new"));
    const run_result r = wait_for(start(
        {"-q", "new.txt", "--dict", "."}, "",
        [] {
            host_calls.fsync = fsync_noted;
            host_calls.rename = rename_noted;
        },
        true));
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> steps;
    const std::string noted = read_file(path(STEPS_FILE));
    for (size_t at = 0; at < noted.size();) {
        const size_t end = noted.find('\n', at);
        steps.push_back(noted.substr(at, end - at));
        at = end + 1;
    }
    auto place = [&](const std::string& step) {
        EXPECT_EQ(std::count(steps.begin(), steps.end(), step), 1) << step << " in " << noted;
        return size_t(std::find(steps.begin(), steps.end(), step) - steps.begin());
    };
    const size_t sync_text = place("fsync kalmor.txt"), sync_index = place("fsync kalmor.idx");
    const size_t sync_journal = place("fsync kalmor.txt-journal");
    const size_t rename_text = place("rename kalmor.txt"), rename_index = place("rename kalmor.idx");
    ASSERT_EQ(steps.size(), 9u) << noted;
    EXPECT_LT(sync_text, sync_journal) << noted;
    EXPECT_LT(sync_index, sync_journal) << noted;                 // both files durable before the journal names them
    EXPECT_EQ(steps[sync_journal + 1], "fsync folder") << noted;  // the journal and the old files' links
    EXPECT_EQ(rename_text, sync_journal + 2) << noted;
    EXPECT_LT(rename_text, rename_index) << noted;
    EXPECT_EQ(steps[rename_text + 1], "fsync folder") << noted;
    ASSERT_EQ(rename_index, 6u) << noted;
    EXPECT_EQ(steps[7], "fsync folder") << noted;
    EXPECT_EQ(steps[8], "fsync folder") << noted;  // the journal's removal
    EXPECT_NE(read_file(path("kalmor/kalmor.txt")), old_text);
}

// The rename of the text sends the process SIGTERM: a signal that comes
// while the pair is being put in place.
int rename_then_terminate(const char* from, const char* to) {
    static bool sent = false;
    if (!sent) {
        sent = true;
        kill(getpid(), SIGTERM);
    }
    return host_calls_default.rename(from, to);
}

// A signal while the pair is put in place waits until both are: no
// thread of the run (its workers, a list big enough to have them) takes
// it between the two renames, and the run, complete, then ends as one.
TEST_F(Kalmprep, ASignalWhileThePairIsPutInPlaceWaitsForBoth) {
    make_old_pair();
    write_file(path("big.txt"), word_list(20000, "new"));
    const run_result r = wait_for(start(
        {"-q", "big.txt", "--dict", "."}, "", [] { host_calls.rename = rename_then_terminate; }, true));
    EXPECT_TRUE(r.exited) << r.errors;
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(read_file(path("kalmor/kalmor.txt")), old_text);
    EXPECT_NE(read_file(path("kalmor/kalmor.idx")), old_index);
    EXPECT_EQ(run({"--check", "kalmor/kalmor.txt"}).status, 0);  // and the index matches the text
    EXPECT_EQ(names_in("kalmor"), (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
}

TEST_F(Kalmprep, WritesNothingWhenEveryLineIsLeftOut) {
    make_old_pair();
    write_file(path("bad.txt"), "똠\tx\n뷁\ty\n");
    const run_result r = run({"bad.txt", "--dict", "."});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("every line was left out; nothing written"), std::string::npos) << r.errors;
    expect_old_pair_untouched();
}

// What it says: the encoding and why, each problem once, numbers with
// nouns in the right number.
TEST_F(Kalmprep, SaysWhatItDidInWholeSentences) {
    write_file(path("words.txt"), "가\t뜻\n나\t뜻\xff\xfe\n");
    run_result r = run({"words.txt", "-o", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors,
              "kalmprep: words.txt read as UTF-8: of 2 lines with non-ASCII bytes, 1 is valid UTF-8, 0 valid EUC-KR\n"
              "words.txt:2: column 4: byte 0xFF is not valid UTF-8; line left out\n"
              "kalmprep: 1 entry written to out.txt, 1 line left out\n");
    r = run({"--replace", "words.txt", "-o", "out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("words.txt:2: 2 bytes that are not valid UTF-8 replaced by '?'\n"), std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("2 entries written to out.txt, 0 lines left out"), std::string::npos) << r.errors;
}

TEST_F(Kalmprep, ChecksTheIndexBesideTheText) {
    write_file(path("words.txt"), "가\t뜻\n나\t뜻\n");
    ASSERT_EQ(run({"-q", "words.txt", "--dict", "."}).status, 0);
    run_result r = run({"--check", "kalmor/kalmor.txt"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("2 entries, searchable; its index kalmor/kalmor.idx matches"), std::string::npos)
        << r.errors;
    // A line added after indexing.
    write_file(path("kalmor/kalmor.txt"), read_file(path("kalmor/kalmor.txt")) + ks("다") + "/x\r\n");
    r = run({"--check", "kalmor/kalmor.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("kalmor/kalmor.idx: 1 line has no offset in the index"), std::string::npos) << r.errors;
    // -i names another one.
    r = run({"-c", "kalmor/kalmor.txt", "-i", "missing.idx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("cannot read missing.idx"), std::string::npos) << r.errors;
}

// A raw UTF-8 list with LF line ends: one line says what it is and how to
// prepare it, then at most a screenful of details and a count.
TEST_F(Kalmprep, SaysInOneLineWhenAFileIsNoDictionaryText) {
    write_file(path("words.txt"), word_list(40, "raw"));
    const run_result r = run({"--check", "words.txt"});
    EXPECT_EQ(r.status, 1);
    const std::string first = r.errors.substr(0, r.errors.find('\n'));
    EXPECT_EQ(first,
              "kalmprep: words.txt is a UTF-8 word list with LF line ends, not a dictionary text file (EUC-KR, "
              "CR LF); prepare it with: kalmprep words.txt -o kalmor/kalmor.txt -i kalmor/kalmor.idx");
    EXPECT_LE(std::count(r.errors.begin(), r.errors.end(), '\n'), 24);
    EXPECT_NE(r.errors.find("more problems"), std::string::npos) << r.errors;
}

// A list with many bad lines: a screenful of each kind, then one line with
// the count of the rest; -q gives the count of each kind only.
TEST_F(Kalmprep, ReportsAScreenfulOfEachKindThenTheCount) {
    std::string words = "가\t뜻\n";
    for (int i = 0; i < 30; ++i) words += "x\xff\tbad\n";
    for (int i = 0; i < 25; ++i) words += "똠\tunencodable\n";
    write_file(path("words.txt"), words);
    run_result r = run({"words.txt", "-o", "out.txt"});
    EXPECT_EQ(r.status, 1);
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = r.errors.find(what); at != std::string::npos; at = r.errors.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(": column 2: byte 0xFF is not valid UTF-8; line left out\n"), 20u) << r.errors;
    EXPECT_EQ(count(": column 1: U+B620 (똠) cannot be written in KS X 1001; line left out\n"), 20u) << r.errors;
    EXPECT_NE(r.errors.find("words.txt:33: column 1: U+B620"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("kalmprep: words.txt: and 15 more problems not shown (in all: 30 lines not valid UTF-8, "
                            "left out; 25 lines with characters KS X 1001 cannot write, left out)\n"
                            "kalmprep: 1 entry written to out.txt, 55 lines left out\n"),
              std::string::npos)
        << r.errors;
    r = run({"-q", "words.txt", "-o", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors,
              "kalmprep: words.txt: 30 lines not valid UTF-8, left out\n"
              "kalmprep: words.txt: 25 lines with characters KS X 1001 cannot write, left out\n");
}

// A list separated by another likely byte is refused with the option that
// takes it, and read as meant with that option.
TEST_F(Kalmprep, NamesTheSeparatorMostLinesUse) {
    for (const char sep : {',', ';', '|'}) {
        SCOPED_TRACE(sep);
        const std::string s(1, sep);
        write_file(path("words.txt"), "사과" + s + "apple\nbanana" + s + "바나나\n버찌\n");
        run_result r = run({"words.txt", "-o", "out.txt"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, "kalmprep: words.txt: no line holds a TAB or '/', but 2 of 3 lines hold '" + s +
                                "': if that separates headword and definition, give -s '" + s + "'; nothing written\n");
        EXPECT_EQ(names_in(""), (std::vector<std::string>{".errors", "words.txt"}));
        r = run({"-q", "-s", s, "words.txt", "-o", "out.txt"});
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_file(path("out.txt")), "banana" + s + ks("바나나") + "\r\n" + ks("버찌") + s + "\r\n" +
                                                  ks("사과") + s + "apple\r\n");
        unlink(path("out.txt").c_str());
    }
    // Asked for by name, the separator is taken, and the other only noted.
    write_file(path("words.txt"), "a,1\nb,2\n");
    const run_result r = run({"-s", "/", "words.txt", "-o", "out.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.errors.find("kalmprep: words.txt: no line holds a TAB or '/', but 2 of 2 lines hold ','"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(read_file(path("out.txt")), "a,1/\r\nb,2/\r\n");
}

// --dict with another separator writes the configuration that makes the
// viewer split there, keeping what else the file set; --check reads it.
TEST_F(Kalmprep, TheDictionaryFolderGetsTheSeparatorItWasWrittenWith) {
    // Split at '|', these lines are in order; split at '/', "A|Z" sorts after "AB|C".
    write_file(path("words.txt"), "ab|c/2\na|z/1\n");
    const auto separator_of = [&](const std::string& cfg) {
        settings_rec s = default_settings;
        read_config_bytes(cfg.data(), cfg.size(), &s);
        return std::make_pair(char(s.separator), s.english_only);
    };
    ASSERT_EQ(run({"-q", "words.txt", "--dict", ".", "-s", "|"}).status, 0);
    const std::string cfg = read_file(path("kalmor/kalmor.cfg"));
    EXPECT_EQ(cfg, ks("분리문자") + " = \"|\"\r\n");
    EXPECT_EQ(separator_of(cfg), std::make_pair('|', 0));
    run_result r = run({"--check", "kalmor/kalmor.txt"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("searchable; its index kalmor/kalmor.idx matches (separator '|' from kalmor/kalmor.cfg)"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(run({"-q", "--check", "kalmor/kalmor.txt", "-s", "/"}).status, 1);  // -s overrides the file
    unlink(path("kalmor/kalmor.cfg").c_str());
    r = run({"--check", "kalmor/kalmor.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("out of order"), std::string::npos) << r.errors;

    // The user's other settings stay; the separator line that follows them wins.
    write_file(path("kalmor/kalmor.cfg"), "영어모드 = \"ON\"\n분리문자 = \"|\"");
    write_file(path("words.txt"), "가\t뜻\n");
    ASSERT_EQ(run({"-q", "words.txt", "--dict", "."}).status, 0);
    const std::string mended = read_file(path("kalmor/kalmor.cfg"));
    EXPECT_EQ(mended, "영어모드 = \"ON\"\n분리문자 = \"|\"\r\n" + ks("분리문자") + " = \"/\"\r\n");
    EXPECT_EQ(separator_of(mended), std::make_pair('/', 1));
    // Once it agrees, it is left as it is; with '/' and no file, none is made.
    ASSERT_EQ(run({"-q", "words.txt", "--dict", "."}).status, 0);
    EXPECT_EQ(read_file(path("kalmor/kalmor.cfg")), mended);
    ASSERT_EQ(run({"-q", "words.txt", "--dict", "fresh"}).status, 0);
    EXPECT_EQ(names_in("fresh/kalmor"), (std::vector<std::string>{"kalmor.idx", "kalmor.txt"}));
}

}  // namespace
