// Files by DOS path: reading from memory, buffered writes, failures and
// the injected faults that the programs' error paths are tested with.
#include "platform/host_calls.h"
#include "platform/host_signals.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/files.h"
#include "tests/support/host_call_counts.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Files : public FolderTest {
protected:
    void SetUp() override {
        plat_reset_faults();
        write_file("kalmor/kalmor.txt", "0123456789");
    }
    void TearDown() override { plat_reset_faults(); }
    static plat_file open_text() { return plat_open_read("a:\\kalmor\\kalmor.txt"); }
};

TEST_F(Files, ReadByteRead4SeekAndViewCostNoSystemCall) {
    plat_file f = open_text();
    ASSERT_NE(f, PLAT_NO_FILE);
    host_call_counts calls;

    EXPECT_EQ(plat_read_byte(f), '0');
    unsigned char four[4];
    ASSERT_EQ(plat_read4(f, four), 0);
    EXPECT_EQ(std::string((char*)four, 4), "1234");
    EXPECT_EQ(plat_seek(f, 8), 0);
    EXPECT_EQ(plat_read_byte(f), '8');
    // Fewer than four bytes left: fails and leaves the position alone.
    EXPECT_EQ(plat_read4(f, four), -1);
    EXPECT_EQ(plat_read_byte(f), '9');
    EXPECT_EQ(plat_read_byte(f), -1);
    EXPECT_EQ(plat_read_byte(f), -1);

    EXPECT_EQ(plat_seek(f, 2), 0);
    const unsigned char* view = nullptr;
    ASSERT_EQ(plat_read_view(f, &view, 3), 3u);
    EXPECT_EQ(std::string((const char*)view, 3), "234");
    ASSERT_EQ(plat_read_view(f, &view, 100), 5u);
    EXPECT_EQ(std::string((const char*)view, 5), "56789");
    EXPECT_EQ(plat_read_view(f, &view, 100), 0u);

    EXPECT_EQ(plat_seek_end(f), 10);
    EXPECT_EQ(plat_read_byte(f), -1);
    EXPECT_EQ(plat_seek(f, 100), 0);  // past the end: reads find the end
    char buf[4];
    EXPECT_EQ(plat_read(f, buf, 4), 0u);
    EXPECT_EQ(plat_seek(f, -1), -1);
    EXPECT_EQ(plat_seek(f, 6), 0);
    EXPECT_EQ(plat_read(f, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");

    EXPECT_EQ(calls.total(), 0) << calls.list();
    EXPECT_EQ(plat_close(f), 0);
    EXPECT_EQ(calls.of("munmap"), 1);  // the counting reaches the host calls
    EXPECT_EQ(calls.of("close"), 1);
}

TEST_F(Files, EmptyMissingAndBadHandles) {
    write_file("kalmor/empty.txt", "");
    plat_file e = plat_open_read("a:\\kalmor\\empty.txt");
    ASSERT_NE(e, PLAT_NO_FILE);
    EXPECT_EQ(plat_read_byte(e), -1);
    EXPECT_EQ(plat_seek_end(e), 0);
    EXPECT_EQ(plat_close(e), 0);

    EXPECT_EQ(plat_open_read("a:\\kalmor\\missing.txt"), PLAT_NO_FILE);
    EXPECT_EQ(plat_open_read("a:\\kalmor"), PLAT_NO_FILE);  // a folder is no file

    for (plat_file bad : {PLAT_NO_FILE, 16, 3, 1000}) {
        unsigned char four[4];
        const unsigned char* view;
        EXPECT_EQ(plat_read_byte(bad), -1);
        EXPECT_EQ(plat_read4(bad, four), -1);
        EXPECT_EQ(plat_read_view(bad, &view, 4), 0u);
        EXPECT_EQ(plat_write(bad, "x", 1), -1);
        EXPECT_EQ(plat_seek(bad, 0), -1);
        EXPECT_EQ(plat_seek_end(bad), -1);
        EXPECT_EQ(plat_close(bad), -1);
    }

    // A closed handle is no longer usable.
    plat_file f = open_text();
    ASSERT_EQ(plat_close(f), 0);
    EXPECT_EQ(plat_read_byte(f), -1);
    EXPECT_EQ(plat_close(f), -1);
}

TEST_F(Files, HandleTableIsFixedAndSlotsComeBack) {
    std::vector<plat_file> open;
    for (int i = 0; i < 16; i++) {
        plat_file f = open_text();
        ASSERT_NE(f, PLAT_NO_FILE) << i;
        open.push_back(f);
    }
    EXPECT_EQ(open_text(), PLAT_NO_FILE);
    EXPECT_EQ(plat_close(open.back()), 0);
    open.pop_back();
    plat_file again = open_text();
    EXPECT_NE(again, PLAT_NO_FILE);
    open.push_back(again);
    for (plat_file f : open) EXPECT_EQ(plat_close(f), 0);
}

TEST_F(Files, WritesComeBackAsWrittenAndCreateEmpties) {
    write_file("kalmor/kalmor.idx", std::string(100000, 'z'));
    plat_file w = plat_create("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(w, PLAT_NO_FILE);
    // Small writes across the buffer's size, then one larger than it.
    std::string expect;
    for (int i = 0; i < 40000; i++) {
        unsigned char b[4] = {(unsigned char)i, (unsigned char)(i >> 8), (unsigned char)(i >> 16), 0xFE};
        ASSERT_EQ(plat_write(w, b, 4), 0);
        expect.append((char*)b, 4);
    }
    std::string big(150000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7);
    ASSERT_EQ(plat_write(w, big.data(), big.size()), 0);
    expect += big;
    ASSERT_EQ(plat_write(w, "end", 3), 0);
    expect += "end";
    ASSERT_EQ(plat_write(w, "", 0), 0);
    EXPECT_EQ(plat_close(w), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), expect);

    // Read back through the interface, with read4 at the original offsets.
    plat_file r = plat_open_read("a:\\kalmor\\kalmor.idx");
    ASSERT_NE(r, PLAT_NO_FILE);
    EXPECT_EQ(plat_seek_end(r), (int64_t)expect.size());
    ASSERT_EQ(plat_seek(r, 4 * 12345), 0);
    unsigned char four[4];
    ASSERT_EQ(plat_read4(r, four), 0);
    EXPECT_EQ(four[0] | four[1] << 8, 12345);
    EXPECT_EQ(plat_close(r), 0);

    // Created again: empty.
    w = plat_create("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(w, PLAT_NO_FILE);
    EXPECT_EQ(plat_close(w), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "");

    // Reading handles do not write, writing handles do not read.
    r = open_text();
    EXPECT_EQ(plat_write(r, "x", 1), -1);
    EXPECT_EQ(plat_close(r), 0);
    w = plat_create("c:\\kalmor\\other.idx");
    EXPECT_EQ(plat_read_byte(w), -1);
    EXPECT_EQ(plat_close(w), 0);
}

TEST_F(Files, FailedWriteIsReportedAgainAtClose) {
    plat_file w = plat_create("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(w, PLAT_NO_FILE);
    plat_fail_write_at(2);
    EXPECT_EQ(plat_write(w, "abcd", 4), 0);
    EXPECT_EQ(plat_write(w, "efgh", 4), -1);
    EXPECT_EQ(plat_write(w, "ijkl", 4), -1);  // what follows a lost write is not written either
    EXPECT_EQ(plat_close(w), -1);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "abcd");

    // Counting starts from arming; the fault fires once.
    w = plat_create("c:\\kalmor\\kalmor.idx");
    EXPECT_EQ(plat_write(w, "a", 1), 0);
    plat_fail_write_at(1);
    EXPECT_EQ(plat_write(w, "b", 1), -1);
    EXPECT_EQ(plat_close(w), -1);
    w = plat_create("c:\\kalmor\\kalmor.idx");
    EXPECT_EQ(plat_write(w, "c", 1), 0);
    EXPECT_EQ(plat_close(w), 0);
}

TEST_F(Files, HostWriteFailureIsReported) {
    // /dev/full accepts the open and refuses every write.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(symlink("/dev/full", "kalmor/full.idx"), 0);
    plat_file w = plat_create("c:\\kalmor\\full.idx");
    ASSERT_NE(w, PLAT_NO_FILE);
    EXPECT_EQ(plat_write(w, "abcd", 4), 0);  // buffered, not yet known
    EXPECT_EQ(plat_close(w), -1);

    w = plat_create("c:\\kalmor\\full.idx");
    std::string big(200000, 'x');
    EXPECT_EQ(plat_write(w, big.data(), big.size()), -1);
    EXPECT_EQ(plat_close(w), -1);
}

TEST_F(Files, CloseFaultReportsButFreesTheHandle) {
    plat_file w = plat_create("c:\\kalmor\\kalmor.idx");
    ASSERT_EQ(plat_write(w, "data", 4), 0);
    plat_fail_close_at(2);
    plat_file r = open_text();
    EXPECT_EQ(plat_close(r), 0);
    EXPECT_EQ(plat_close(w), -1);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "data");
    EXPECT_EQ(plat_close(w), -1);  // gone, not still open
    std::vector<plat_file> all;
    for (int i = 0; i < 16; i++) all.push_back(open_text());
    for (plat_file f : all) {
        EXPECT_NE(f, PLAT_NO_FILE);
        EXPECT_EQ(plat_close(f), 0);
    }
}

TEST_F(Files, ReadFaultEndsEveryFileMidway) {
    plat_file f = open_text();
    plat_fail_read_after(6);
    EXPECT_EQ(plat_read_byte(f), '0');
    unsigned char four[4];
    ASSERT_EQ(plat_read4(f, four), 0);   // 5 read
    EXPECT_EQ(plat_read4(f, four), -1);  // 1 left: no four
    const unsigned char* view;
    EXPECT_EQ(plat_read_view(f, &view, 10), 1u);
    EXPECT_EQ(view[0], '5');
    EXPECT_EQ(plat_read_byte(f), -1);
    char buf[4];
    EXPECT_EQ(plat_read(f, buf, 4), 0u);
    plat_file g = open_text();  // other files have ended too
    EXPECT_EQ(plat_read_byte(g), -1);
    EXPECT_EQ(plat_seek_end(g), 10);  // the size is still known
    plat_reset_faults();
    EXPECT_EQ(plat_read_byte(f), '6');
    EXPECT_EQ(plat_close(f), 0);
    EXPECT_EQ(plat_close(g), 0);
}

TEST_F(Files, AllocFaultHitsTheNthCallOnly) {
    void* a = plat_alloc(10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(plat_alloc_calls(), 1);
    plat_fail_alloc_at(2);
    void* b = plat_alloc(10);
    void* c = plat_alloc(10);
    void* d = plat_alloc(0);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(plat_alloc_calls(), 4);
    plat_free(a);
    plat_free(b);
    plat_free(d);
    plat_free(nullptr);
    plat_fail_alloc_at(1);
    plat_fail_alloc_at(0);  // disarmed
    void* e = plat_alloc(1);
    EXPECT_NE(e, nullptr);
    plat_free(e);
    plat_reset_faults();
    EXPECT_EQ(plat_alloc_calls(), 0);
}

TEST_F(Files, WritesOfAProgramThatEndsWithoutClosingAreKept) {
    for (int by_plat_exit = 0; by_plat_exit < 2; by_plat_exit++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            plat_file f = plat_create("c:\\kalmor\\open.idx");
            plat_write(f, "left open", 9);
            if (by_plat_exit) plat_exit(0);
            exit(0);  // as a return from main does
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(read_file("kalmor/open.idx"), "left open") << by_plat_exit;
    }
}

// Whatever is not a regular file is refused at once, also a FIFO that no
// one writes to or one whose writer stays open; a link to a regular file
// is followed.
struct hostile_case {
    const char* name;
    void (*make)();  // makes kalmor/kalmor.txt
    bool opens;
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

void make_fifo() { ASSERT_EQ(mkfifo("kalmor/kalmor.txt", 0666), 0); }
void link_to_dev_zero() { ASSERT_EQ(symlink("/dev/zero", "kalmor/kalmor.txt"), 0); }
void link_to_dev_null() { ASSERT_EQ(symlink("/dev/null", "kalmor/kalmor.txt"), 0); }
void make_folder() { ASSERT_EQ(mkdir("kalmor/kalmor.txt", 0777), 0); }
void link_to_folder() { ASSERT_EQ(symlink(".", "kalmor/kalmor.txt"), 0); }
void link_to_regular() {
    FILE* f = fopen("kalmor/real.txt", "wb");
    fputs("real", f);
    fclose(f);
    ASSERT_EQ(symlink("real.txt", "kalmor/kalmor.txt"), 0);
}

class HostileFiles : public FolderTest, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(HostileFiles, OnlyRegularFilesOpenAndNothingWaits) {
    GetParam().make();
    // A FIFO with a writer that stays open, for the FIFO case.
    pid_t writer = -1;
    struct stat st;
    if (lstat("kalmor/kalmor.txt", &st) == 0 && S_ISFIFO(st.st_mode)) {
        writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            alarm(20);  // never outlives the test
            int fd = open("kalmor/kalmor.txt", O_WRONLY);
            pause();
            _exit(fd >= 0 ? 0 : 1);
        }
    }
    // Both with no writer yet (the child may not have opened) and after it
    // did: the open never waits, so these calls return at once either way.
    alarm(10);  // a hang fails the test instead of stalling the suite
    plat_file f = plat_open_read("a:\\kalmor\\kalmor.txt");
    if (GetParam().opens) {
        ASSERT_NE(f, PLAT_NO_FILE);
        EXPECT_EQ(plat_read_byte(f), 'r');
        EXPECT_EQ(plat_close(f), 0);
    } else {
        EXPECT_EQ(f, PLAT_NO_FILE);
    }
    alarm(0);
    if (writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, HostileFiles,
                         ::testing::Values(hostile_case{"fifo", make_fifo, false},
                                           hostile_case{"dev_zero", link_to_dev_zero, false},
                                           hostile_case{"dev_null", link_to_dev_null, false},
                                           hostile_case{"folder", make_folder, false},
                                           hostile_case{"link_to_folder", link_to_folder, false},
                                           hostile_case{"link_to_regular", link_to_regular, true}),
                         [](const ::testing::TestParamInfo<hostile_case>& i) { return std::string(i.param.name); });

// A mapped file changed by another program while it is open: reads never
// fault, and a read past the file's current end finds the end.
struct change_case {
    const char* name;
    void (*change)();     // changes kalmor/big.txt, 3 pages of 'a'..'z' at open
    int64_t reads_up_to;  // bytes that still read as they were
};

void PrintTo(const change_case& c, std::ostream* os) { *os << c.name; }

const size_t BIG = 3 * 4096 + 100;

std::string big_bytes(size_t n, char base = 'a') {
    std::string s;
    for (size_t i = 0; i < n; i++) s.push_back((char)(base + i % 26));
    return s;
}

void truncate_to_zero() { ASSERT_EQ(truncate("kalmor/big.txt", 0), 0); }
void truncate_to_100() { ASSERT_EQ(truncate("kalmor/big.txt", 100), 0); }
void lengthen() {
    FILE* f = fopen("kalmor/big.txt", "ab");
    fputs("more", f);
    fclose(f);
}
void replace_by_rename() {
    FILE* f = fopen("kalmor/new.txt", "wb");
    fputs("new", f);
    fclose(f);
    ASSERT_EQ(rename("kalmor/new.txt", "kalmor/big.txt"), 0);
}

// The start-up step that takes the faults of a shrunk file, for the span
// of one test.
class CaughtSignals : public FolderTest {
protected:
    void SetUp() override {
        save_signal_dispositions(&before_);
        plat_catch_signals();
    }
    void TearDown() override { restore_signal_dispositions(&before_); }

private:
    signal_dispositions before_;
};

class ChangingFiles : public CaughtSignals, public ::testing::WithParamInterface<change_case> {
protected:
    void SetUp() override {
        CaughtSignals::SetUp();
        write_file("kalmor/big.txt", big_bytes(BIG));
    }
};

TEST_P(ChangingFiles, ReadsPastTheNewEndFindTheEnd) {
    plat_file f = plat_open_read("a:\\kalmor\\big.txt");
    ASSERT_NE(f, PLAT_NO_FILE);
    EXPECT_EQ(plat_read_byte(f), 'a');
    GetParam().change();
    const std::string was = big_bytes(BIG);
    const int64_t keep = GetParam().reads_up_to;

    // Byte by byte, four at a time, by plat_read and through views, from a
    // position in the last page: what is left reads as it was, then the end.
    for (int kind = 0; kind < 4; kind++) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(plat_seek(f, 0), 0);
        std::string got;
        if (kind == 0) {
            int c;
            while ((c = plat_read_byte(f)) >= 0) got.push_back((char)c);
        } else if (kind == 1) {
            unsigned char four[4];
            while (plat_read4(f, four) == 0) got.append((char*)four, 4);
        } else if (kind == 2) {
            char buf[5000];
            size_t n;
            while ((n = plat_read(f, buf, sizeof buf)) > 0) got.append(buf, n);
        } else {
            const unsigned char* view;
            size_t n;
            while ((n = plat_read_view(f, &view, 5000)) > 0) got.append((const char*)view, n);
        }
        // Past the new end, up to the end of its page, the host gives zero
        // bytes without a fault; no byte of the file's old content and
        // nothing after that page is ever read.
        const size_t page = 4096;
        const size_t zeros_up_to = ((size_t)keep + page - 1) / page * page;
        EXPECT_LE(got.size(), std::max(zeros_up_to, (size_t)keep));
        EXPECT_EQ(got.substr(0, (size_t)keep), was.substr(0, (size_t)keep));
        EXPECT_EQ(got.find_first_not_of('\0', (size_t)keep), std::string::npos);
        if (kind != 1) {
            EXPECT_GE(got.size(), (size_t)keep);
        }
    }
    EXPECT_EQ(plat_seek(f, (int64_t)BIG - 1), 0);
    EXPECT_EQ(plat_read_byte(f), keep == (int64_t)BIG ? (unsigned char)was.back() : -1);
    EXPECT_EQ(plat_read_failed(f), 0);  // a shorter file is no read error
    EXPECT_EQ(plat_close(f), 0);
}

// The host's fstat saying the file is still whole while its pages fault:
// what a failing disk looks like to the reader.
int fstat_says_whole(int fd, struct stat* st) {
    const int r = host_calls_default.fstat(fd, st);
    if (r == 0) st->st_size = (off_t)BIG;
    return r;
}

// A page the file still holds that cannot be read is a read error, not a
// shrink: every kind of read finds the end at once and for good (it does
// not map the file again and fault for ever), and the file says it failed.
TEST_F(ChangingFiles, ReadErrorOnAPageTheFileHoldsEndsItsReads) {
    plat_file f = plat_open_read("a:\\kalmor\\big.txt");
    ASSERT_NE(f, PLAT_NO_FILE);
    EXPECT_EQ(plat_read_byte(f), 'a');
    ASSERT_EQ(truncate("kalmor/big.txt", 0), 0);
    host_calls.fstat = fstat_says_whole;
    alarm(10);  // a read that faults again and again fails the test instead of hanging it
    EXPECT_EQ(plat_seek(f, 5000), 0);
    EXPECT_EQ(plat_read_byte(f), -1);
    EXPECT_EQ(plat_read_failed(f), 1);
    unsigned char four[4];
    char buf[100];
    const unsigned char* view;
    int64_t size = 0;
    for (int64_t at : {0, 4096, 8192}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(plat_seek(f, at), 0);
        EXPECT_EQ(plat_read_byte(f), -1);
        EXPECT_EQ(plat_read4(f, four), -1);
        EXPECT_EQ(plat_read(f, buf, sizeof buf), 0u);
        EXPECT_EQ(plat_read_view(f, &view, 100), 0u);
        EXPECT_EQ(plat_file_bytes(f, &size), nullptr);
        EXPECT_EQ(plat_file_bytes_intact(f), 0);
    }
    alarm(0);
    reset_host_calls();
    EXPECT_EQ(plat_read_failed(f), 1);
    EXPECT_EQ(plat_close(f), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangingFiles,
                         ::testing::Values(change_case{"truncated", truncate_to_zero, 0},
                                           change_case{"shortened", truncate_to_100, 100},
                                           change_case{"lengthened", lengthen, (int64_t)BIG},
                                           change_case{"replaced_by_rename", replace_by_rename, (int64_t)BIG}),
                         [](const ::testing::TestParamInfo<change_case>& i) { return std::string(i.param.name); });

// A pass through views over a file of several MiB, whose pages are brought
// in ahead of it: every byte reads as it is, and a file cut short mid-pass
// reads as it is now up to its new end, then ends (the pages brought in
// past the new end are not read).
class Passes : public CaughtSignals {};

TEST_F(Passes, ViewsReadEveryByteAndEndWhereAShrunkFileEnds) {
    const size_t size = 6u << 20;
    const size_t cut_at = (3u << 20) + 100;
    const std::string was = big_bytes(size);
    for (int shrink = 0; shrink < 2; shrink++) {
        SCOPED_TRACE(shrink);
        write_file("kalmor/big.txt", was);
        plat_file f = plat_open_read("a:\\kalmor\\big.txt");
        ASSERT_NE(f, PLAT_NO_FILE);
        std::string got;
        const unsigned char* view;
        size_t n;
        while ((n = plat_read_view(f, &view, 256 * 1024)) > 0) {
            got.append((const char*)view, n);
            if (shrink && got.size() == 3u << 20) {
                ASSERT_EQ(truncate("kalmor/big.txt", (off_t)cut_at), 0);
            }
        }
        EXPECT_EQ(plat_close(f), 0);
        if (!shrink) {
            EXPECT_TRUE(got == was);
            continue;
        }
        // The view handed out next still spans the old length: its bytes
        // past the new end read as zero, and the view after it is the end.
        EXPECT_GE(got.size(), cut_at);
        EXPECT_LE(got.size(), (3u << 20) + 256 * 1024);
        EXPECT_TRUE(got.compare(0, cut_at, was, 0, cut_at) == 0);
        EXPECT_EQ(got.find_first_not_of('\0', cut_at), std::string::npos);
    }
}

// A replacement leaves the file as it was until it is installed, replaces
// the target of a symbolic link rather than the link, and leaves no
// temporary file behind whichever way it ends.
class Replacements : public FolderTest {
protected:
    void SetUp() override { plat_reset_faults(); }
    void TearDown() override { plat_reset_faults(); }
    static std::vector<std::string> names(const char* dir) {
        std::vector<std::string> out;
        DIR* d = opendir(dir);
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(Replacements, InstallDiscardAndFailedWrites) {
    write_file("kalmor/kalmor.idx", "old");
    chmod("kalmor/kalmor.idx", 0640);

    plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(f, PLAT_NO_FILE);
    ASSERT_EQ(plat_write(f, "new!", 4), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "old");  // untouched until installed
    EXPECT_EQ(names("kalmor").size(), 2u);             // and the temporary file beside it
    ASSERT_EQ(plat_install(f), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "new!");
    EXPECT_EQ(names("kalmor"), std::vector<std::string>{"kalmor.idx"});
    EXPECT_EQ(plat_install(f), -1);  // the handle is gone

    for (int how = 0; how < 3; how++) {
        SCOPED_TRACE(how);
        plat_file g = plat_create_replacement("c:\\kalmor\\kalmor.idx");
        ASSERT_NE(g, PLAT_NO_FILE);
        if (how == 0) {
            EXPECT_EQ(plat_write(g, "x", 1), 0);
            EXPECT_EQ(plat_discard(g), 0);
        } else if (how == 1) {
            EXPECT_EQ(plat_write(g, "x", 1), 0);
            EXPECT_EQ(plat_close(g), 0);  // closing is no install
        } else {
            plat_fail_write_at(1);  // as a full disk
            EXPECT_EQ(plat_write(g, "x", 1), -1);
            EXPECT_EQ(plat_install(g), -1);
        }
        EXPECT_EQ(read_file("kalmor/kalmor.idx"), "new!");
        EXPECT_EQ(names("kalmor"), std::vector<std::string>{"kalmor.idx"});
    }

    // A folder in the index's place is refused, and so is a folder that is
    // not there.
    ASSERT_EQ(mkdir("kalmor/dir.idx", 0777), 0);
    EXPECT_EQ(plat_create_replacement("c:\\kalmor\\dir.idx"), PLAT_NO_FILE);
    EXPECT_EQ(plat_create_replacement("c:\\nowhere\\kalmor.idx"), PLAT_NO_FILE);
}

// The steps of an install as the host sees them.
std::string install_steps;
int fsync_noted(int fd) {
    struct stat st;
    install_steps += fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "fsync folder, " : "fsync file, ";
    return host_calls_default.fsync(fd);
}
int rename_noted(const char* from, const char* to) {
    install_steps += "rename, ";
    return host_calls_default.rename(from, to);
}

// The new file is on the disk before its name moves, and the rename is on
// the disk before install returns; the new file keeps the old one's
// permissions.
TEST_F(Replacements, InstallSyncsTheFileRenamesThenSyncsTheFolder) {
    write_file("kalmor/kalmor.idx", "old");
    chmod("kalmor/kalmor.idx", 0640);
    plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(f, PLAT_NO_FILE);
    ASSERT_EQ(plat_write(f, "new", 3), 0);
    install_steps.clear();
    host_calls.fsync = fsync_noted;
    host_calls.rename = rename_noted;
    const int installed = plat_install(f);
    reset_host_calls();
    ASSERT_EQ(installed, 0);
    EXPECT_EQ(install_steps, "fsync file, rename, fsync folder, ");
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "new");
    struct stat st;
    ASSERT_EQ(stat("kalmor/kalmor.idx", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// An fsync that fails (a disk that cannot keep the file) is a failed
// install: nothing is renamed and the old file stays.
int fsync_fails(int) {
    errno = EIO;
    return -1;
}

TEST_F(Replacements, FailedSyncLeavesTheOldFile) {
    write_file("kalmor/kalmor.idx", "old");
    plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(f, PLAT_NO_FILE);
    ASSERT_EQ(plat_write(f, "new", 3), 0);
    host_calls.fsync = fsync_fails;
    const int installed = plat_install(f);
    reset_host_calls();
    EXPECT_EQ(installed, -1);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "old");
    EXPECT_EQ(names("kalmor"), std::vector<std::string>{"kalmor.idx"});
}

TEST_F(Replacements, LinkedFileIsReplacedNotTheLink) {
    ASSERT_EQ(mkdir("store", 0777), 0);
    write_file("store/real.idx", "old");
    ASSERT_EQ(symlink("../store/real.idx", "kalmor/kalmor.idx"), 0);
    plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(f, PLAT_NO_FILE);
    ASSERT_EQ(plat_write(f, "new", 3), 0);
    EXPECT_EQ(names("store").size(), 2u);  // the temporary file is beside the target
    ASSERT_EQ(plat_install(f), 0);
    struct stat st;
    ASSERT_EQ(lstat("kalmor/kalmor.idx", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file("store/real.idx"), "new");
    EXPECT_EQ(names("store"), std::vector<std::string>{"real.idx"});

    // A link whose target is not there yet: the target is created.
    ASSERT_EQ(symlink("../store/later.idx", "kalmor/later.idx"), 0);
    plat_file g = plat_create_replacement("c:\\kalmor\\later.idx");
    ASSERT_NE(g, PLAT_NO_FILE);
    ASSERT_EQ(plat_install(g), 0);
    EXPECT_EQ(read_file("store/later.idx"), "");
}

// A replacement of several MiB goes out in pieces behind the caller: it
// comes out whole and in order whatever the size of the writes, a failed
// write while a piece is still being written leaves the old file, and a
// child forked after the pieces began can write its own.
TEST_F(Replacements, LargeReplacementComesOutWholeInOrder) {
    const std::string data = big_bytes((3u << 20) + 12345, 'A');
    const size_t pieces[] = {1, 4093, 64 * 1024, 1u << 20, (3u << 20) + 7};
    for (size_t piece : pieces) {
        SCOPED_TRACE(piece);
        plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
        ASSERT_NE(f, PLAT_NO_FILE);
        for (size_t at = 0; at < data.size(); at += piece)
            ASSERT_EQ(plat_write(f, data.data() + at, std::min(piece, data.size() - at)), 0);
        ASSERT_EQ(plat_install(f), 0);
        EXPECT_TRUE(read_file("kalmor/kalmor.idx") == data);
        EXPECT_EQ(names("kalmor"), std::vector<std::string>{"kalmor.idx"});
    }

    // The 40th write of 64 KiB fails, with 2.5 MiB handed over before it.
    plat_file g = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(g, PLAT_NO_FILE);
    plat_fail_write_at(40);
    int failed_at = 0;
    for (int call = 1; call <= 48 && !failed_at; call++)
        if (plat_write(g, data.data() + (call - 1) * 65536, 65536) != 0) failed_at = call;
    EXPECT_EQ(failed_at, 40);
    EXPECT_EQ(plat_install(g), -1);
    plat_reset_faults();
    EXPECT_TRUE(read_file("kalmor/kalmor.idx") == data);
    EXPECT_EQ(names("kalmor"), std::vector<std::string>{"kalmor.idx"});

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        plat_file h = plat_create_replacement("c:\\kalmor\\kalmor.idx");
        if (h == PLAT_NO_FILE) _exit(2);
        const std::string mine = big_bytes(3u << 20, 'a');
        if (plat_write(h, mine.data(), mine.size()) != 0 || plat_install(h) != 0) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(read_file("kalmor/kalmor.idx") == big_bytes(3u << 20, 'a'));
}

// The temporary files of kalmor.idx in kalmor/ (by their naming: the
// target's name, 16 hex digits, ".part").
std::vector<std::string> temporaries_of_index() {
    std::vector<std::string> out;
    DIR* d = opendir("kalmor");
    while (struct dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        const std::string prefix = "kalmor.idx.", suffix = ".part";
        if (n.size() == prefix.size() + 16 + suffix.size() && n.rfind(prefix, 0) == 0 &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            n.find_first_not_of("0123456789abcdef", prefix.size()) == n.size() - suffix.size())
            out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// No temporary name can be foreseen: the names an earlier naming would
// have tried for this process (all 100 of them, planted beforehand) are
// no obstacle, and a name that is taken (here held, locked, as a live
// run holds its own) is passed over for another; nothing planted is
// touched.
int entropy_calls = 0;
int entropy_repeats_then_changes(void* buf, size_t n) {
    memset(buf, ++entropy_calls <= 2 ? 0x00 : 0x11, n);
    return 0;
}

TEST_F(Replacements, TemporaryNamesCannotBeForeseenAndATakenOneIsPassedOver) {
    write_file("kalmor/kalmor.idx", "old");
    std::vector<std::string> planted;
    for (int n = 0; n < 100; n++) {
        planted.push_back("kalmor.idx." + std::to_string(getpid()) + "-" + std::to_string(n) + ".part");
        write_file("kalmor/" + planted.back(), "planted");
    }
    plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(f, PLAT_NO_FILE);
    ASSERT_EQ(plat_write(f, "new", 3), 0);
    ASSERT_EQ(plat_install(f), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "new");
    for (const std::string& name : planted) EXPECT_EQ(read_file("kalmor/" + name), "planted") << name;

    const std::string taken = "kalmor/kalmor.idx.0000000000000000.part";
    write_file(taken, "a live run's");
    const int held = open(taken.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    entropy_calls = 0;
    host_calls.getentropy = entropy_repeats_then_changes;
    plat_file g = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    reset_host_calls();
    ASSERT_NE(g, PLAT_NO_FILE);
    EXPECT_EQ(entropy_calls, 3);
    EXPECT_EQ(temporaries_of_index(), (std::vector<std::string>{"kalmor.idx.0000000000000000.part",
                                                                "kalmor.idx.1111111111111111.part"}));
    EXPECT_EQ(plat_discard(g), 0);
    EXPECT_EQ(read_file(taken), "a live run's");
    close(held);
}

// A run killed outright (SIGKILL: no handler runs) leaves its temporary
// file; the next replacement of the same target removes it, and only it:
// another live replacement's temporary file, other targets' and names of
// other forms stay.
TEST_F(Replacements, TemporaryOfAKilledRunIsRemovedByTheNext) {
    write_file("kalmor/kalmor.idx", "old");
    const std::vector<std::string> others = {
        "kalmor.idx.1234-0.part",            // not this naming
        "kalmor.idx.0123456789ABCDEF.part",  // nor this
        "kalmor.idx.0123456789abcdef.partx",
        "kalmor.txt.0123456789abcdef.part",  // another target's
    };
    for (const std::string& name : others) write_file("kalmor/" + name, "other");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
        if (f == PLAT_NO_FILE || plat_write(f, "dead", 4) != 0) _exit(2);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        pause();
        _exit(4);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    const std::vector<std::string> dead = temporaries_of_index();
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_EQ(dead.size(), 1u);
    ASSERT_EQ(temporaries_of_index(), dead);  // left behind

    plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
    ASSERT_NE(f, PLAT_NO_FILE);
    const std::vector<std::string> live = temporaries_of_index();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_NE(live, dead);
    plat_file g = plat_create_replacement("c:\\kalmor\\kalmor.idx");  // while f lives
    ASSERT_NE(g, PLAT_NO_FILE);
    EXPECT_EQ(temporaries_of_index().size(), 2u);
    EXPECT_EQ(plat_discard(g), 0);
    ASSERT_EQ(plat_write(f, "new", 3), 0);
    ASSERT_EQ(plat_install(f), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "new");
    EXPECT_EQ(temporaries_of_index(), std::vector<std::string>{});
    for (const std::string& name : others) EXPECT_EQ(read_file("kalmor/" + name), "other") << name;
}

TEST_F(Replacements, ProgramThatEndsWithoutInstallingLeavesNoTrace) {
    write_file("kalmor/kalmor.idx", "old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);
        plat_file f = plat_create_replacement("c:\\kalmor\\kalmor.idx");
        if (f == PLAT_NO_FILE) _exit(2);
        plat_write(f, "new", 3);
        plat_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "old");
    EXPECT_EQ(names("kalmor"), std::vector<std::string>{"kalmor.idx"});
}

}  // namespace
