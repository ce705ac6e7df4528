// The built kalmidx as a user runs it: a folder with kalmor/kalmor.txt as
// the current directory, keys piped to standard input, the exact console
// bytes (LC_ALL=C, so nothing is transcoded), what it says on standard
// error, the exact index bytes and the exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "kalmor_version.h"
#include "tests/indexer/messages.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    int status;          // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error
};

// A kalmidx started in folder: its standard input already holds keys (and
// stays open when keep_input is set), its standard error goes to
// folder/kalmidx.err, its standard output is read from out (or, when
// close_output is set, standard input and output are closed: out is -1).
struct child {
    pid_t pid;
    int in;  // -1 once closed
    int out;
};

child start_kalmidx(const fs::path& folder, const std::string& keys, bool keep_input, bool close_output,
                    std::vector<std::string> args = {}, void (*before_exec)() = nullptr) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {-1, -1, -1};
    signal(SIGPIPE, SIG_IGN);
    // The keys are in the pipe before the child starts.
    if (!keys.empty() && write(in[1], keys.data(), keys.size()) != ssize_t(keys.size())) return {-1, -1, -1};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        if (chdir(folder.c_str()) != 0) _exit(120);
        int err = open("kalmidx.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (err >= 0) dup2(err, 2);
        if (err > 2) close(err);
        if (close_output) {
            close(0);  // as `kalmidx <&- >&-`
            close(1);
        }
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);  // a signal's core dump would land in the folder
        setenv("LC_ALL", "C", 1);
        alarm(60);  // a hang ends as a failure, not a stuck test run
        if (before_exec) before_exec();
        std::vector<char*> argv = {(char*)"kalmidx"};
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(KALMIDX_PATH, argv.data());
        _exit(121);
    }
    close(in[0]);
    close(out[1]);
    if (!keep_input) {
        close(in[1]);
        in[1] = -1;
    }
    if (close_output) {
        close(out[0]);
        out[0] = -1;
    }
    return {pid, in[1], out[0]};
}

// Reads c's standard output until it holds want or ends, for at most
// timeout_ms; true when want came.
bool read_until(child& c, std::string& output, const std::string& want, int timeout_ms) {
    struct timespec t0, t;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    while (output.find(want) == std::string::npos) {
        clock_gettime(CLOCK_MONOTONIC, &t);
        long left = timeout_ms - ((t.tv_sec - t0.tv_sec) * 1000 + (t.tv_nsec - t0.tv_nsec) / 1000000);
        if (left <= 0) return false;
        struct pollfd p = {c.out, POLLIN, 0};
        if (poll(&p, 1, (int)left) <= 0) continue;
        char buf[4096];
        ssize_t got = read(c.out, buf, sizeof buf);
        if (got <= 0) return output.find(want) != std::string::npos;
        output.append(buf, size_t(got));
    }
    return true;
}

// Waits for c to end, reading the rest of its output; the status as a
// shell gives it.
int finish(child& c, std::string& output) {
    if (c.in >= 0) close(c.in);
    char buf[4096];
    ssize_t got;
    if (c.out >= 0) {
        while ((got = read(c.out, buf, sizeof buf)) > 0) output.append(buf, size_t(got));
        close(c.out);
    }
    int st = 0;
    waitpid(c.pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Runs kalmidx in folder with keys as its whole standard input and the
// arguments given; what it said on standard error is read back from
// folder/kalmidx.err.
run_result run_kalmidx(const fs::path& folder, const std::string& keys, std::vector<std::string> args = {},
                       bool close_output = false) {
    child c = start_kalmidx(folder, keys, false, close_output, args);
    if (c.pid < 0) return {-1, "", ""};
    std::string output;
    int status = finish(c, output);
    return {status, output, read_file(folder / "kalmidx.err")};
}

// Each test runs kalmidx in a folder of its own, with an empty kalmor/.
class Kalmidx : public FolderTest {
protected:
    const fs::path dir = folder.path();
};

std::string complete_run() { return msg_building() + msg_press_any_key(); }

struct build_case {
    const char* name;
    std::string text;
    std::string keys;
    std::string index;
    std::string output;
    // Standard error: nothing, or one line holding these words.
    std::vector<std::string> error_words = {};
};

// A case prints as its name, so the registered test names stay the same
// from build to build.
void PrintTo(const build_case& c, std::ostream* os) { *os << c.name; }

const build_case build_cases[] = {
    {"EmptyText", "", "", "", complete_run()},
    {"CrLfLine", "a/b\r\n", "", index_bytes({0}), complete_run()},
    {"NoFinalBreak", "a/b", "", index_bytes({0}), complete_run()},
    // Index, output and status as for CR LF, and one line of advice.
    {"LfOnlyLines", "a/b\nc/d\ne/f", "", index_bytes({0, 4, 8}), complete_run(), {"LF alone", "kalmprep"}},
    {"CrOnlyLines", "a/b\rc/d\r", "", index_bytes({0, 4}), complete_run()},
    {"LeadingTabAndEmptyLine", "\tx/y\r\n\r\nz/w\r\n", "", index_bytes({1, 8}), complete_run()},
    {"OtherKeySwallowed", "a/b\r\n", "q", index_bytes({0}), complete_run()},
    {"EscThenNContinues", "a/b\r\n", "\x1bn", index_bytes({0}), msg_building() + msg_ask_stop() + msg_press_any_key()},
    {"EscThenYStops", "a/b\r\n", "\x1by", "", msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key()},
    {"EscThenUpperYStops", "a/b\r\n", "\x1bY", "", msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key()},
};

class KalmidxBuilds : public Kalmidx, public ::testing::WithParamInterface<build_case> {};

TEST_P(KalmidxBuilds, IndexOutputAndStatus) {
    const build_case& c = GetParam();
    write_file(dir / "kalmor" / "kalmor.txt", c.text);
    write_file(dir / "kalmor" / "kalmor.idx", "stale index");  // emptied and rewritten
    run_result r = run_kalmidx(dir, c.keys);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.output, r.output);
    if (c.error_words.empty()) {
        EXPECT_EQ("", r.errors);
    } else {
        EXPECT_EQ(1, std::count(r.errors.begin(), r.errors.end(), '\n')) << r.errors;
        EXPECT_EQ('\n', r.errors.back()) << r.errors;
        for (const std::string& w : c.error_words) EXPECT_NE(std::string::npos, r.errors.find(w)) << r.errors;
    }
    EXPECT_EQ(c.index, read_file(dir / "kalmor" / "kalmor.idx"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KalmidxBuilds, ::testing::ValuesIn(build_cases),
                         [](const ::testing::TestParamInfo<build_case>& info) { return info.param.name; });

TEST_F(Kalmidx, FolderAndFileNamesMatchWithoutRegardToCase) {
    fs::remove_all(dir / "kalmor");
    fs::create_directories(dir / "KalMor");
    write_file(dir / "KalMor" / "KALMOR.TXT", "a/b\r\n");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(index_bytes({0}), read_file(dir / "KalMor" / "kalmor.idx"));
}

// A stop on a large text leaves the index of the lines begun before it:
// a proper prefix of the full index, so the viewer can use it as it is.
TEST_F(Kalmidx, StopOnALargeTextKeepsAPrefixOfTheIndex) {
    std::string text;
    std::vector<int64_t> offsets;
    for (int i = 0; text.size() < 4u << 20; i++) {
        offsets.push_back(int64_t(text.size()));
        text += "word" + std::to_string(i) + "/a definition of some length\r\n";
    }
    write_file(dir / "kalmor" / "kalmor.txt", text);
    run_result r = run_kalmidx(dir, "\x1by");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key(), r.output);
    std::string full = index_bytes(offsets);
    std::string got = read_file(dir / "kalmor" / "kalmor.idx");
    EXPECT_LT(got.size(), full.size());
    EXPECT_EQ(full.substr(0, got.size()), got);
    EXPECT_EQ(0u, got.size() % 4);

    r = run_kalmidx(dir, "\x1bn");
    EXPECT_EQ(full, read_file(dir / "kalmor" / "kalmor.idx"));
}

// The line on standard error that follows a file problem: the host path
// tried and the system's reason, then what to do.
std::string problem_line(const std::string& verb, const fs::path& path, const std::string& reason) {
    return "kalmidx: cannot " + verb + " " + path.string() + " (" + reason + "); ";
}

TEST_F(Kalmidx, MissingTextLeavesTheIndexUntouched) {
    write_file(dir / "kalmor" / "kalmor.idx", "old index");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(msg_not_found(), r.output);
    EXPECT_EQ("old index", read_file(dir / "kalmor" / "kalmor.idx"));
    std::string want = problem_line("open", dir / "kalmor" / "kalmor.txt", "No such file or directory");
    EXPECT_EQ(want, r.errors.substr(0, want.size()));
    EXPECT_NE(std::string::npos, r.errors.find("kalmprep")) << r.errors;
    EXPECT_EQ(1, std::count(r.errors.begin(), r.errors.end(), '\n')) << r.errors;

    fs::remove_all(dir / "kalmor");  // no folder at all
    r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(msg_not_found(), r.output);
    want = problem_line("open", dir / "kalmor" / "kalmor.txt", "No such file or directory");
    EXPECT_EQ(want, r.errors.substr(0, want.size()));
}

// A text that is no regular file counts as missing, and nothing waits on
// it (a FIFO with no writer would hold a blocking open for ever).
TEST_F(Kalmidx, TextThatIsNoRegularFileCountsAsMissing) {
    for (const char* kind : {"folder", "fifo", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        temp_folder pass;  // a folder of this pass's own
        const fs::path dir = pass.path();
        fs::create_directory(dir / "kalmor");
        const fs::path text = dir / "kalmor" / "kalmor.txt";
        if (std::string(kind) == "folder") fs::create_directories(text);
        if (std::string(kind) == "fifo") {
            ASSERT_EQ(0, mkfifo(text.c_str(), 0666));
        }
        if (std::string(kind) == "link to /dev/zero") fs::create_symlink("/dev/zero", text);
        write_file(dir / "kalmor" / "kalmor.idx", "old index");
        run_result r = run_kalmidx(dir, "");
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(msg_not_found(), r.output);
        EXPECT_EQ("old index", read_file(dir / "kalmor" / "kalmor.idx"));
    }
}

TEST_F(Kalmidx, IndexThatCannotBeCreatedEndsWith255AndNoMessage) {
    write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\n");
    fs::create_directories(dir / "kalmor" / "kalmor.idx");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.output);
    std::string want = problem_line("create", dir / "kalmor" / "kalmor.idx", "Is a directory");
    EXPECT_EQ(want, r.errors.substr(0, want.size()));
}

// Standard input and output closed: no file takes their place, so the
// messages never reach the index (which would otherwise be descriptor 1).
TEST_F(Kalmidx, ClosedStandardOutputLeavesTheIndexClean) {
    write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\nc/d\r\n");
    run_result r = run_kalmidx(dir, "", {}, true);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(index_bytes({0, 5}), read_file(dir / "kalmor" / "kalmor.idx"));
}

std::vector<std::string> names_in(const fs::path& dir);

// Writes the host refuses by a signal: standard output a pipe whose reader
// is gone (`kalmidx | true`), an index past the file size limit
// (`ulimit -f`), each with the signal's default action, as a shell leaves
// it.  Each is a failed write: the console's is ignored, so the index
// comes out whole; the index's fails the run with its message, and the old
// index stays, with nothing beside it.
struct refused_write_case {
    const char* name;
    void (*before_exec)();
    int status;
    bool index_written;
};

void PrintTo(const refused_write_case& c, std::ostream* os) { *os << c.name; }

const refused_write_case refused_write_cases[] = {
    {"OutputToAPipeNobodyReads",
     [] {
         signal(SIGPIPE, SIG_DFL);
         int p[2];
         if (pipe(p) != 0) _exit(122);
         close(p[0]);
         dup2(p[1], 1);
         close(p[1]);
     },
     0, true},
    {"IndexPastTheFileSizeLimit",
     [] {
         signal(SIGXFSZ, SIG_DFL);
         const struct rlimit small = {16 << 10, 16 << 10};
         setrlimit(RLIMIT_FSIZE, &small);
     },
     1, false},
};

class KalmidxRefusedWrites : public Kalmidx, public ::testing::WithParamInterface<refused_write_case> {};

TEST_P(KalmidxRefusedWrites, AreWriteErrors) {
    const refused_write_case& c = GetParam();
    std::string text;
    std::vector<int64_t> offsets;
    for (int i = 0; i < 20000; i++) {
        offsets.push_back(int64_t(text.size()));
        text += "w" + std::to_string(i) + "/d\r\n";
    }
    write_file(dir / "kalmor" / "kalmor.txt", text);
    write_file(dir / "kalmor" / "kalmor.idx", "old");
    child k = start_kalmidx(dir, "", false, false, {}, c.before_exec);
    ASSERT_GT(k.pid, 0);
    std::string output;
    EXPECT_EQ(c.status, finish(k, output));
    if (!c.index_written) {
        EXPECT_NE(std::string::npos, output.find("[003] Index file write error!!!")) << output;
    }
    EXPECT_EQ(c.index_written ? index_bytes(offsets) : "old", read_file(dir / "kalmor" / "kalmor.idx"));
    EXPECT_EQ((std::vector<std::string>{"kalmidx.err", "kalmor"}), names_in(dir));
    EXPECT_EQ((std::vector<std::string>{"kalmor.idx", "kalmor.txt"}), names_in(dir / "kalmor"));
}

INSTANTIATE_TEST_SUITE_P(Writes, KalmidxRefusedWrites, ::testing::ValuesIn(refused_write_cases),
                         [](const ::testing::TestParamInfo<refused_write_case>& i) {
                             return std::string(i.param.name);
                         });

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A signal in the middle of a pass over a large text: the new index is
// being written beside the old one, which stays byte for byte as it was,
// and nothing is left beside it.  Stop signals end the normal way, with a
// line that says so and 128 + N; fatal ones end by the signal itself.
// The pass is held at the stop question (Esc, no answer yet), so the
// signal always comes while the new index is open.
struct signal_case {
    const char* name;
    int sig;
    bool says_so;
};

void PrintTo(const signal_case& c, std::ostream* os) { *os << c.name; }

class KalmidxSignals : public Kalmidx, public ::testing::WithParamInterface<signal_case> {};

TEST_P(KalmidxSignals, LeaveTheOldIndexAsItWas) {
    const signal_case& c = GetParam();
    std::string text;
    for (int i = 0; text.size() < 8u << 20; i++) text += "word" + std::to_string(i) + "/a definition\r\n";
    write_file(dir / "kalmor" / "kalmor.txt", text);
    const std::string old_index = index_bytes({0, 7, 12345, 999999});
    write_file(dir / "kalmor" / "kalmor.idx", old_index);

    child k = start_kalmidx(dir, "\x1b", true, false);
    ASSERT_GT(k.pid, 0);
    std::string output;
    ASSERT_TRUE(read_until(k, output, msg_ask_stop(), 20000)) << output;
    EXPECT_EQ(3u, names_in(dir / "kalmor").size());  // the new index beside the old
    kill(k.pid, c.sig);
    int status = finish(k, output);
    EXPECT_EQ(128 + c.sig, status);
    const std::string said = "\n\n [004] Interrupted: the index file was left unchanged.\n\n";
    EXPECT_EQ(msg_building() + msg_ask_stop() + (c.says_so ? said : ""), output);
    EXPECT_EQ(old_index, read_file(dir / "kalmor" / "kalmor.idx"));
    EXPECT_EQ((std::vector<std::string>{"kalmor.idx", "kalmor.txt"}), names_in(dir / "kalmor"));
}

INSTANTIATE_TEST_SUITE_P(Signals, KalmidxSignals,
                         ::testing::Values(signal_case{"SIGTERM", SIGTERM, true},
                                           signal_case{"SIGINT", SIGINT, true},
                                           signal_case{"SIGHUP", SIGHUP, true},
                                           signal_case{"SIGQUIT", SIGQUIT, false},
                                           signal_case{"SIGSEGV", SIGSEGV, false},
                                           signal_case{"SIGBUS", SIGBUS, false}),
                         [](const ::testing::TestParamInfo<signal_case>& i) { return std::string(i.param.name); });

// The text cut short while the pass is held at the stop question (Esc,
// then n once it is cut): the pass ends where the text ends now, with no
// fault, but the offsets read before stand for a text that is gone, so
// the run fails as a failed read does and the old index stays.
TEST_F(Kalmidx, TextCutShortMidPassFailsAndKeepsTheOldIndex) {
    std::string text;
    for (int i = 0; text.size() < 8u << 20; i++) text += "word" + std::to_string(i) + "/a definition\r\n";
    write_file(dir / "kalmor" / "kalmor.txt", text);
    const std::string old_index = index_bytes({0, 7});
    write_file(dir / "kalmor" / "kalmor.idx", old_index);
    child k = start_kalmidx(dir, "\x1b", true, false);
    ASSERT_GT(k.pid, 0);
    std::string output;
    ASSERT_TRUE(read_until(k, output, msg_ask_stop(), 20000)) << output;
    fs::resize_file(dir / "kalmor" / "kalmor.txt", 1000);
    ASSERT_EQ(1, write(k.in, "n", 1));
    EXPECT_EQ(1, finish(k, output));
    EXPECT_EQ(msg_building() + msg_ask_stop() + "\n\n [005] Dic file read error!!!\n\n", output);
    EXPECT_EQ(old_index, read_file(dir / "kalmor" / "kalmor.idx"));
    EXPECT_EQ((std::vector<std::string>{"kalmor.idx", "kalmor.txt"}), names_in(dir / "kalmor"));
}

// The index is a symbolic link: the file it points to gets the new index,
// the link stays.
TEST_F(Kalmidx, LinkedIndexReplacesItsTarget) {
    write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\n");
    fs::create_directories(dir / "store");
    write_file(dir / "store" / "real.idx", "old index");
    fs::create_symlink("../store/real.idx", dir / "kalmor" / "kalmor.idx");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(fs::is_symlink(dir / "kalmor" / "kalmor.idx"));
    EXPECT_EQ(index_bytes({0}), read_file(dir / "store" / "real.idx"));
    EXPECT_EQ((std::vector<std::string>{"real.idx"}), names_in(dir / "store"));
}

// --help and --version answer and end; any other argument is named on
// standard error before the usage, and gives status 2.  No file is opened
// or made either way.
TEST_F(Kalmidx, OnlyHelpAndVersionAndNothingTouched) {
    const std::string usage_start = "usage: kalmidx [--help | --version]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        bool usage_out, usage_err;
        std::string output, complaint;
    } cases[] = {
        {{"--help"}, 0, true, false, "", ""},
        {{"--version"}, 0, false, false, "kalmidx " KALMOR_VERSION "\n", ""},
        {{"kalmor.txt"}, 2, false, true, "", "kalmidx: unknown argument \"kalmor.txt\"\n"},
        {{"-h"}, 2, false, true, "", "kalmidx: unknown argument \"-h\"\n"},
        {{"--help", "--version"}, 2, false, true, "", "kalmidx: --help and --version each go alone\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        temp_folder pass;  // a folder of this pass's own
        const fs::path dir = pass.path();
        fs::create_directory(dir / "kalmor");
        write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\n");
        run_result r = run_kalmidx(dir, "", c.args);
        EXPECT_EQ(c.status, r.status);
        if (c.usage_out) {
            EXPECT_EQ(usage_start, r.output.substr(0, usage_start.size()));
            EXPECT_NE(std::string::npos, r.output.find((dir / "kalmor" / "kalmor.txt").string())) << r.output;
        } else {
            EXPECT_EQ(c.output, r.output);
        }
        if (c.usage_err)
            EXPECT_EQ(c.complaint + usage_start, r.errors.substr(0, c.complaint.size() + usage_start.size()));
        else
            EXPECT_EQ("", r.errors);
        EXPECT_FALSE(fs::exists(dir / "kalmor" / "kalmor.idx"));
    }
}

// Offsets of a text of 2 GiB or more would not fit the index: it is
// refused before the index is touched.  (A sparse file: no disk used.)
TEST_F(Kalmidx, TextOf2GiBIsRefusedBeforeTheIndexIsTouched) {
    write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\n");
    fs::resize_file(dir / "kalmor" / "kalmor.txt", uintmax_t(1) << 31);
    write_file(dir / "kalmor" / "kalmor.idx", "old index");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\n\n [002] Dic file too large (2 GiB or more)!!!\n\n", r.output);
    EXPECT_EQ("old index", read_file(dir / "kalmor" / "kalmor.idx"));
}

}  // namespace
