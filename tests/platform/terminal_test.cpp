// The console keyboard on a real terminal (a pseudo-terminal): keys
// decoded from escape sequences, no echo, and the terminal given back at
// the end, also when a signal ends the program.
#include "platform/backend.h"
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios at_start;

bool line_mode(const struct termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO); }

// Checks, as the very last thing at exit, that the terminal is as it was.
void check_terminal_at_exit() {
    struct termios now;
    if (tcgetattr(0, &now) != 0 || now.c_lflag != at_start.c_lflag) _exit(30);
}

// Reads from the terminal's master side until marker has come; returns
// what came, or "" when the marker did not come.
std::string wait_for(int master, char marker) {
    std::string got;
    for (int i = 0; i < 100; i++) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[64];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, (size_t)n);
            if (got.find(marker) != std::string::npos) return got;
        }
    }
    return "";
}

// Appends bytes to the file at path, as another program would.
void append_to(const char* path, const std::string& bytes) {
    const int fd = open(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    ASSERT_EQ(close(fd), 0);
}

void send(int master, const std::string& s) { ASSERT_EQ(write(master, s.data(), s.size()), (ssize_t)s.size()); }

int child_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 100 + WTERMSIG(status);
}

TEST(Terminal, KeysAreDecodedWithoutEchoAndTheTerminalIsGivenBack) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (tcgetattr(0, &at_start) != 0 || !line_mode(at_start)) _exit(20);
        atexit(check_terminal_at_exit);
        plat_use_backend(plat_console_backend());
        plat_key_waiting();
        struct termios now;
        if (tcgetattr(0, &now) != 0 || (now.c_lflag & (ICANON | ECHO))) _exit(21);
        plat_console_clear();
        plat_console_puts("R");
        // After the keys of each piece the child says so, and the next
        // piece is sent only then: a lone Esc is decoded with nothing
        // after it, however late the child gets to run.
        const int expect[] = {0, 72, 0, 59, 27, 8, 13, 'x', 27, 'y'};
        const char* said_after[] = {nullptr, nullptr, nullptr, "1", "2", nullptr, nullptr, nullptr, nullptr, nullptr};
        for (int i = 0; i < 10; i++) {
            if (plat_wait_key() != expect[i]) _exit(1 + i);
            if (said_after[i]) plat_console_puts(said_after[i]);
        }
        plat_exit(0);
    }
    EXPECT_EQ(wait_for(master, 'R'), "\x1b[2J\x1b[HR");  // on a terminal a clear is sent
    send(master, "\x1b[A\x1bOP");
    EXPECT_EQ(wait_for(master, '1'), "1");
    send(master, "\x1b");  // a lone Esc: nothing follows it
    EXPECT_EQ(wait_for(master, '2'), "2");
    send(master, "\x7f\rx\x1by");
    EXPECT_EQ(child_status(pid), 0);
    close(master);
}

TEST(Terminal, TerminatingSignalGivesTheTerminalBack) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        plat_use_backend(plat_console_backend());
        plat_key_waiting();
        plat_console_puts("R");
        plat_wait_key();
        _exit(1);
    }
    ASSERT_NE(wait_for(master, 'R'), "");
    struct termios during;
    ASSERT_EQ(tcgetattr(master, &during), 0);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
    kill(pid, SIGTERM);
    EXPECT_EQ(child_status(pid), 100 + SIGTERM);
    struct termios after;
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_TRUE(line_mode(after));
    close(master);
}

// Whether process pid sleeps (blocked in a wait), by /proc; changes nothing.
bool sleeping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

// Waits up to 10 s for pid to sleep; false when it never did.
bool wait_until_sleeping(pid_t pid) {
    for (int i = 0; i < 1000; i++) {
        if (sleeping(pid)) return true;
        struct pollfd none = {-1, 0, 0};
        poll(&none, 0, 10);
    }
    return false;
}

// The notice signal of a file rewritten while the keyboard waits on the
// terminal cuts that wait short: the wait goes on, and every key typed
// after it comes once, in order, an escape sequence whole.
class NoticeDuringKeyWait : public FolderTest {};

TEST_F(NoticeDuringKeyWait, LosesAndDoublesNoKey) {
    write_file("kalmor/kalmor.txt", "A/1\r\n");
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20);
        const plat_file f = plat_open_read("a:\\kalmor\\kalmor.txt");
        if (f == PLAT_NO_FILE) _exit(20);
        plat_file_may_have_changed(f);  // sets up its notices
        if (plat_file_may_have_changed(f)) _exit(21);
        plat_use_backend(plat_console_backend());
        plat_key_waiting();
        plat_console_puts("R");
        const int expect[] = {0, 72, 'x', 'y', 13};
        for (int i = 0; i < 5; i++)
            if (plat_wait_key() != expect[i]) _exit(1 + i);
        if (!plat_file_may_have_changed(f)) _exit(22);  // the notice came while the keys were awaited
        plat_exit(0);
    }
    EXPECT_NE(wait_for(master, 'R'), "");
    ASSERT_TRUE(wait_until_sleeping(pid));
    append_to("kalmor/kalmor.txt", "B/2\r\n");
    ASSERT_TRUE(wait_until_sleeping(pid));
    send(master, "\x1b[Axy\r");
    EXPECT_EQ(child_status(pid), 0);
    close(master);
}

// SIGPIPE and SIGXFSZ end a program, as the viewer keeps them, until it
// asks for them as write errors (the tools): then a write to a pipe with
// no reader fails with EPIPE and the program goes on.
class WriteSignals : public ::testing::TestWithParam<bool> {};

TEST_P(WriteSignals, EndTheProgramOrFailTheWrite) {
    const bool as_errors = GetParam();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(20);
        signal(SIGPIPE, SIG_DFL);  // as a program starts, whatever this test's parent ignores
        plat_start();
        if (as_errors) plat_write_signals_as_errors();
        const ssize_t w = write(fds[1], "x", 1);
        _exit(w < 0 && errno == EPIPE ? 0 : 1);
    }
    close(fds[1]);
    EXPECT_EQ(child_status(pid), as_errors ? 0 : 100 + SIGPIPE);
}

INSTANTIATE_TEST_SUITE_P(Choices, WriteSignals, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return std::string(i.param ? "as_write_errors" : "ending_the_program");
});

}  // namespace
