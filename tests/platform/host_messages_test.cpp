// Messages for the person at the host: absolute host paths, the reason a
// file cannot be opened or created (without touching it), and the
// programs' --help and --version.
#include "platform/host_messages.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Gives an empty string if the directory can't be had or its path doesn't fit the buffer.
std::string cwd() {
    char buf[1024];
    return getcwd(buf, sizeof buf) ? buf : "";
}

// Each test in an empty folder of its own (no kalmor/ in it).
class HostMessages : public ::testing::Test {
protected:
    void SetUp() override { folder.enter(); }
    temp_folder folder;
};

TEST_F(HostMessages, HostPathIsAbsoluteAndResolved) {
    ASSERT_EQ(mkdir("Kalmor", 0777), 0);
    write_file("Kalmor/Kalmor.TXT", "x");
    char out[1024];
    // The lookup ignores case but answers with the names as they are on disk. Drives a: and c:
    // both lead to the current directory.
    ASSERT_EQ(plat_host_path("a:\\kalmor\\kalmor.txt", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), cwd() + "/Kalmor/Kalmor.TXT");
    ASSERT_EQ(plat_host_path("c:\\kalmor\\kalmor.idx", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), cwd() + "/Kalmor/kalmor.idx");     // missing: lower case
    EXPECT_EQ(plat_host_path("kalmor.txt", out, sizeof out), -1);  // no drive
    EXPECT_STREQ(out, "");
    // Eight bytes can't hold even "/Kalmor/Kalmor.TXT", so the call must fail and leave an empty
    // string, not a path cut short.
    char small[8];
    EXPECT_EQ(plat_host_path("a:\\kalmor\\kalmor.txt", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

struct problem_case {
    const char* name;
    const char* dos;
    // Nonzero asks why the file can't be created, 0 why it can't be opened for reading.
    int creating;
    const char* reason;  // between the parentheses
};

// The reasons are the host's own error texts, except "could not be read", which is given when the
// path turns out to have no error to name: the file opens, or could be created.
const problem_case problem_cases[] = {
    {"no folder", "a:\\kalmor\\kalmor.txt", 0, "No such file or directory"},
    {"no file in the folder", "a:\\here\\kalmor.txt", 0, "No such file or directory"},
    {"a folder in the file's place", "a:\\here\\sub", 0, "Is a directory"},
    {"a file that opens", "a:\\here\\ok.txt", 0, "could not be read"},
    {"creating in no folder", "c:\\kalmor\\kalmor.idx", 1, "No such file or directory"},
    {"creating over a folder", "c:\\here\\sub", 1, "Is a directory"},
    {"creating under a file", "c:\\here\\ok.txt\\x.idx", 1, "Not a directory"},
    {"creating where it can", "c:\\here\\new.idx", 1, "could not be read"},
};

TEST_F(HostMessages, FileProblemsInTheSystemsWords) {
    ASSERT_EQ(mkdir("here", 0777), 0);
    ASSERT_EQ(mkdir("here/sub", 0777), 0);
    write_file("here/ok.txt", "x");
    for (const problem_case& c : problem_cases) {
        SCOPED_TRACE(c.name);
        char out[2048];
        plat_file_problem(c.dos, c.creating, out, sizeof out);
        std::string got(out);
        // Searching from the end finds the reason even if the host path itself contains " (".
        std::string::size_type open = got.rfind(" (");
        ASSERT_NE(open, std::string::npos) << got;
        EXPECT_EQ(got.substr(0, 1), "/") << got;
        // The comparison runs to the end of the message, so nothing may follow the closing
        // parenthesis.
        EXPECT_EQ(got.substr(open + 2), std::string(c.reason) + ")");
    }
    // Nothing was created or changed.
    struct stat st;
    // The last case asked about creating new.idx where that is possible; the answer must be found
    // without leaving the file behind.
    EXPECT_NE(stat("here/new.idx", &st), 0);
    EXPECT_NE(stat("kalmor", &st), 0);
    EXPECT_EQ(read_file("here/ok.txt"), "x");
}

TEST_F(HostMessages, UnreadableAndUnwritableFilesSayPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads and writes whatever the modes say";
    ASSERT_EQ(mkdir("locked", 0777), 0);
    write_file("locked/kalmor.txt", "x");
    chmod("locked/kalmor.txt", 0);
    // Mode 0500 still lets the folder be listed and entered, so the file is found and its own mode
    // 0 refuses the read. Without write permission on the folder, kalmor.idx can't be created in
    // it.
    chmod("locked", 0500);
    char out[2048];
    plat_file_problem("a:\\locked\\kalmor.txt", 0, out, sizeof out);
    EXPECT_NE(std::string(out).find("(Permission denied)"), std::string::npos) << out;
    plat_file_problem("c:\\locked\\kalmor.idx", 1, out, sizeof out);
    EXPECT_NE(std::string(out).find("(Permission denied)"), std::string::npos) << out;
    // Removing the file needs write permission on its folder, so the modes are put back before the
    // test ends.
    chmod("locked", 0700);
    chmod("locked/kalmor.txt", 0600);
}

// Runs plat_program_arguments with standard output and error sent to
// files of the fixture folder; returns the status and what each got.
struct run_result {
    int status;
    std::string out, err;
};

run_result run_arguments(std::vector<const char*> args) {
    // Text still buffered from earlier output would otherwise be flushed into out.txt or err.txt
    // and show up as the program's own.
    std::fflush(stdout);
    std::fflush(stderr);
    int saved_out = dup(1), saved_err = dup(2);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back((char*)"prog");
    for (const char* a : args) argv.push_back((char*)a);
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer, as it does for main: one argument gives a
    // count of 2 with argv[2] null.
    int status = plat_program_arguments((int)argv.size() - 1, argv.data(), "usage: prog\n", "prog 9.9");
    // This must come before the descriptors are restored. Text still in the buffer would go to the
    // real output, and out.txt would lack it.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(out);
    close(err);
    auto slurp = [](const char* path) {
        std::string s;
        if (FILE* f = std::fopen(path, "rb")) {
            char buf[256];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
            std::fclose(f);
        }
        return s;
    };
    return {status, slurp("out.txt"), slurp("err.txt")};
}

struct arguments_case {
    std::vector<const char*> args;
    int status;
    const char* out;
    const char* err;
};

TEST_F(HostMessages, OnlyHelpAndVersion) {
    // Status -1 means there were no arguments and nothing was printed, 0 that the request was
    // answered on standard output, and 2 a usage error on standard error. With "--help" and "x"
    // the unknown argument wins and no help reaches standard output.
    const arguments_case cases[] = {
        {{}, -1, "", ""},
        {{"--help"}, 0, "usage: prog\n", ""},
        {{"--version"}, 0, "prog 9.9\n", ""},
        {{"-h"}, 2, "", "prog: unknown argument \"-h\"\nusage: prog\n"},
        {{"kalmor.txt"}, 2, "", "prog: unknown argument \"kalmor.txt\"\nusage: prog\n"},
        {{"--help", "x"}, 2, "", "prog: unknown argument \"x\"\nusage: prog\n"},
        {{"--version", "--help"}, 2, "", "prog: --help and --version each go alone\nusage: prog\n"},
        {{""}, 2, "", "prog: unknown argument \"\"\nusage: prog\n"},
    };
    for (const arguments_case& c : cases) {
        // With no arguments there is no args[0] to name the case by.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        run_result r = run_arguments(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(HostMessages, ReportIsOneLineOnStandardError) {
    std::fflush(stderr);
    int saved = dup(2);
    int f = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(f, 2);
    plat_report("kalmor: one line");
    dup2(saved, 2);
    close(saved);
    close(f);
    // The message was passed without a newline, so the one in the file is added by plat_report.
    EXPECT_EQ(read_file("err.txt"), "kalmor: one line\n");
}

}  // namespace
