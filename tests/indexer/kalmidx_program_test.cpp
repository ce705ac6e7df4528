// The built kalmidx as a user runs it: a folder with kalmor/kalmor.txt as
// the current directory, keys piped to standard input, the exact console
// bytes (LC_ALL=C, so nothing is transcoded), what it says on standard
// error, the exact index bytes and the exit status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kalmor_version.h"
#include "tests/indexer/messages.h"

namespace fs = std::filesystem;

namespace {

struct run_result {
    int status;             // exit status, or 128 + signal
    std::string output;     // standard output
    std::string errors;     // standard error
};

std::string read_all(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(got));
    close(fd);
    return text;
}

// Runs kalmidx in folder with keys as its whole standard input and the
// arguments given.
run_result run_kalmidx(const fs::path& folder, const std::string& keys, std::vector<std::string> args = {})
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {-1, "", ""};
    // The keys wait in the pipe before the child starts, so its first look
    // at the keyboard already sees them (they fit the pipe's buffer).
    if (!keys.empty() && write(in[1], keys.data(), keys.size()) != ssize_t(keys.size())) return {-1, "", ""};
    close(in[1]);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(folder.c_str()) != 0) _exit(120);
        setenv("LC_ALL", "C", 1);
        alarm(60);          // a hang ends as a failure, not a stuck test run
        std::vector<char*> argv = {(char*)"kalmidx"};
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(KALMIDX_PATH, argv.data());
        _exit(121);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The messages are short: neither pipe fills while the other is read.
    std::string output = read_all(out[0]);
    std::string errors = read_all(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), output, errors};
}

std::string read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, const std::string& bytes)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string index_of(const std::vector<uint32_t>& offsets)
{
    std::string s;
    for (uint32_t o : offsets)
        for (int k = 0; k < 4; k++) s += char((o >> (8 * k)) & 0xff);
    return s;
}

// A fresh folder for one test, named after it, with an empty kalmor/.
fs::path fixture()
{
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("fixture_") + t->test_suite_name() + "_" + t->name();
    for (char& c : name)
        if (c == '/') c = '_';
    fs::path dir = fs::current_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "kalmor");
    return dir;
}

std::string complete_run() { return msg_building() + msg_press_any_key(); }

struct build_case {
    const char* name;
    std::string text;
    std::string keys;
    std::string index;
    std::string output;
};

// A case prints as its name, so the registered test names stay the same
// from build to build.
void PrintTo(const build_case& c, std::ostream* os) { *os << c.name; }

const build_case build_cases[] = {
    {"EmptyText", "", "", "", complete_run()},
    {"CrLfLine", "a/b\r\n", "", index_of({0, 4}), complete_run()},
    {"NoFinalBreak", "a/b", "", index_of({0}), complete_run()},
    {"LfOnlyLines", "a/b\nc/d\ne/f", "", index_of({0, 4, 8}), complete_run()},
    {"LeadingTabAndEmptyLine", "\tx/y\r\n\r\nz/w\r\n", "", index_of({1, 8, 12}), complete_run()},
    {"OtherKeySwallowed", "a/b\r\n", "q", index_of({0, 4}), complete_run()},
    {"EscThenNContinues", "a/b\r\n", "\x1bn", index_of({0, 4}), msg_building() + msg_ask_stop() + msg_press_any_key()},
    {"EscThenYStops", "a/b\r\n", "\x1by", "", msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key()},
    {"EscThenUpperYStops", "a/b\r\n", "\x1bY", "", msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key()},
};

class KalmidxBuilds : public ::testing::TestWithParam<build_case> {};

TEST_P(KalmidxBuilds, IndexOutputAndStatus)
{
    const build_case& c = GetParam();
    fs::path dir = fixture();
    write_file(dir / "kalmor" / "kalmor.txt", c.text);
    write_file(dir / "kalmor" / "kalmor.idx", "stale index");   // emptied and rewritten
    run_result r = run_kalmidx(dir, c.keys);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ("", r.errors);
    EXPECT_EQ(c.index, read_file(dir / "kalmor" / "kalmor.idx"));
}

INSTANTIATE_TEST_SUITE_P(Cases, KalmidxBuilds, ::testing::ValuesIn(build_cases),
                         [](const ::testing::TestParamInfo<build_case>& info) { return info.param.name; });

TEST(Kalmidx, FolderAndFileNamesMatchWithoutRegardToCase)
{
    fs::path dir = fixture();
    fs::remove_all(dir / "kalmor");
    fs::create_directories(dir / "KalMor");
    write_file(dir / "KalMor" / "KALMOR.TXT", "a/b\r\n");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(index_of({0, 4}), read_file(dir / "KalMor" / "kalmor.idx"));
}

// A stop on a large text leaves the index of the lines begun before it:
// a proper prefix of the full index, so the viewer can use it as it is.
TEST(Kalmidx, StopOnALargeTextKeepsAPrefixOfTheIndex)
{
    fs::path dir = fixture();
    std::string text;
    std::vector<uint32_t> offsets;
    for (int i = 0; text.size() < 4u << 20; i++) {
        offsets.push_back(uint32_t(text.size()));
        text += "word" + std::to_string(i) + "/a definition of some length\r\n";
    }
    offsets.push_back(uint32_t(text.size() - 1));
    write_file(dir / "kalmor" / "kalmor.txt", text);
    run_result r = run_kalmidx(dir, "\x1by");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key(), r.output);
    std::string full = index_of(offsets);
    std::string got = read_file(dir / "kalmor" / "kalmor.idx");
    EXPECT_LT(got.size(), full.size());
    EXPECT_EQ(full.substr(0, got.size()), got);
    EXPECT_EQ(0u, got.size() % 4);

    r = run_kalmidx(dir, "\x1bn");
    EXPECT_EQ(full, read_file(dir / "kalmor" / "kalmor.idx"));
}

// The line on standard error that follows a file problem: the host path
// tried and the system's reason, then what to do.
std::string problem_line(const std::string& verb, const fs::path& path, const std::string& reason)
{
    return "kalmidx: cannot " + verb + " " + path.string() + " (" + reason + "); ";
}

TEST(Kalmidx, MissingTextLeavesTheIndexUntouched)
{
    fs::path dir = fixture();
    write_file(dir / "kalmor" / "kalmor.idx", "old index");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(msg_not_found(), r.output);
    EXPECT_EQ("old index", read_file(dir / "kalmor" / "kalmor.idx"));
    std::string want = problem_line("open", dir / "kalmor" / "kalmor.txt", "No such file or directory");
    EXPECT_EQ(want, r.errors.substr(0, want.size()));
    EXPECT_NE(std::string::npos, r.errors.find("kalmprep")) << r.errors;
    EXPECT_EQ(1, std::count(r.errors.begin(), r.errors.end(), '\n')) << r.errors;

    fs::remove_all(dir / "kalmor");     // no folder at all
    r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(msg_not_found(), r.output);
    want = problem_line("open", dir / "kalmor" / "kalmor.txt", "No such file or directory");
    EXPECT_EQ(want, r.errors.substr(0, want.size()));
}

TEST(Kalmidx, TextThatIsAFolderCountsAsMissing)
{
    fs::path dir = fixture();
    fs::create_directories(dir / "kalmor" / "kalmor.txt");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(msg_not_found(), r.output);
}

TEST(Kalmidx, IndexThatCannotBeCreatedEndsWith255AndNoMessage)
{
    fs::path dir = fixture();
    write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\n");
    fs::create_directories(dir / "kalmor" / "kalmor.idx");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("", r.output);
    std::string want = problem_line("create", dir / "kalmor" / "kalmor.idx", "Is a directory");
    EXPECT_EQ(want, r.errors.substr(0, want.size()));
}

// --help and --version answer and end; any other argument gets the usage
// on standard error and status 2.  No file is opened or made either way.
TEST(Kalmidx, OnlyHelpAndVersionAndNothingTouched)
{
    const std::string usage_start = "usage: kalmidx [--help | --version]\n";
    const struct {
        std::vector<std::string> args;
        int status;
        bool usage_out, usage_err;
        std::string output;
    } cases[] = {
        {{"--help"}, 0, true, false, ""},
        {{"--version"}, 0, false, false, "kalmidx " KALMOR_VERSION "\n"},
        {{"kalmor.txt"}, 2, false, true, ""},
        {{"-h"}, 2, false, true, ""},
        {{"--help", "--version"}, 2, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        fs::path dir = fixture();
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
            EXPECT_EQ(usage_start, r.errors.substr(0, usage_start.size()));
        else
            EXPECT_EQ("", r.errors);
        EXPECT_FALSE(fs::exists(dir / "kalmor" / "kalmor.idx"));
    }
}

// Offsets of a text of 2 GiB or more would not fit the index: it is
// refused before the index is touched.  (A sparse file: no disk used.)
TEST(Kalmidx, TextOf2GiBIsRefusedBeforeTheIndexIsTouched)
{
    fs::path dir = fixture();
    write_file(dir / "kalmor" / "kalmor.txt", "a/b\r\n");
    fs::resize_file(dir / "kalmor" / "kalmor.txt", uintmax_t(1) << 31);
    write_file(dir / "kalmor" / "kalmor.idx", "old index");
    run_result r = run_kalmidx(dir, "");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\n\n [002] Dic file too large (2 GiB or more)!!!\n\n", r.output);
    EXPECT_EQ("old index", read_file(dir / "kalmor" / "kalmor.idx"));
    fs::remove_all(dir);
}

}  // namespace
