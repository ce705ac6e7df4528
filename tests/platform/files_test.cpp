// Files by DOS path: reading from memory, buffered writes, failures and
// the injected faults that the programs' error paths are tested with.
#include "fixture_dir.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Files : public FixtureDir {
protected:
    void SetUp() override {
        FixtureDir::SetUp();
        plat_reset_faults();
        make_dir("kalmor");
        write_host("kalmor/kalmor.txt", "0123456789");
    }
    void TearDown() override {
        plat_reset_faults();
        FixtureDir::TearDown();
    }
    static plat_file open_text() { return plat_open_read("a:\\kalmor\\kalmor.txt"); }
};

TEST_F(Files, ReadByteRead4SeekAndViewCostNoSystemCall) {
    plat_file f = open_text();
    ASSERT_NE(f, PLAT_NO_FILE);
    long calls = plat_file_syscalls();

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
    EXPECT_EQ(plat_seek(f, 100), 0);    // past the end: reads find the end
    char buf[4];
    EXPECT_EQ(plat_read(f, buf, 4), 0u);
    EXPECT_EQ(plat_seek(f, -1), -1);
    EXPECT_EQ(plat_seek(f, 6), 0);
    EXPECT_EQ(plat_read(f, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");

    EXPECT_EQ(plat_file_syscalls(), calls);
    EXPECT_EQ(plat_close(f), 0);
}

TEST_F(Files, EmptyMissingAndBadHandles) {
    write_host("kalmor/empty.txt", "");
    plat_file e = plat_open_read("a:\\kalmor\\empty.txt");
    ASSERT_NE(e, PLAT_NO_FILE);
    EXPECT_EQ(plat_read_byte(e), -1);
    EXPECT_EQ(plat_seek_end(e), 0);
    EXPECT_EQ(plat_close(e), 0);

    EXPECT_EQ(plat_open_read("a:\\kalmor\\missing.txt"), PLAT_NO_FILE);
    EXPECT_EQ(plat_open_read("a:\\kalmor"), PLAT_NO_FILE);   // a folder is no file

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
    write_host("kalmor/kalmor.idx", std::string(100000, 'z'));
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
    EXPECT_EQ(read_host("kalmor/kalmor.idx"), expect);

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
    EXPECT_EQ(read_host("kalmor/kalmor.idx"), "");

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
    EXPECT_EQ(plat_write(w, "ijkl", 4), -1);   // what follows a lost write is not written either
    EXPECT_EQ(plat_close(w), -1);
    EXPECT_EQ(read_host("kalmor/kalmor.idx"), "abcd");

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
    EXPECT_EQ(plat_write(w, "abcd", 4), 0);    // buffered, not yet known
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
    EXPECT_EQ(read_host("kalmor/kalmor.idx"), "data");
    EXPECT_EQ(plat_close(w), -1);   // gone, not still open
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
    ASSERT_EQ(plat_read4(f, four), 0);      // 5 read
    EXPECT_EQ(plat_read4(f, four), -1);     // 1 left: no four
    const unsigned char* view;
    EXPECT_EQ(plat_read_view(f, &view, 10), 1u);
    EXPECT_EQ(view[0], '5');
    EXPECT_EQ(plat_read_byte(f), -1);
    char buf[4];
    EXPECT_EQ(plat_read(f, buf, 4), 0u);
    plat_file g = open_text();               // other files have ended too
    EXPECT_EQ(plat_read_byte(g), -1);
    EXPECT_EQ(plat_seek_end(g), 10);         // the size is still known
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
    plat_fail_alloc_at(0);   // disarmed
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
            exit(0);   // as a return from main does
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(read_host("kalmor/open.idx"), "left open") << by_plat_exit;
    }
}

// A pipe cannot be mapped: it is read through the buffer instead.
TEST_F(Files, UnmappableFileIsReadThroughABuffer) {
    ASSERT_EQ(mkfifo("kalmor/pipe.txt", 0666), 0);
    std::string data;
    for (int i = 0; i < 200000; i++) data.push_back((char)('a' + i % 26));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FILE* p = fopen("kalmor/pipe.txt", "wb");
        fwrite(data.data(), 1, data.size(), p);
        fclose(p);
        _exit(0);
    }
    plat_file f = plat_open_read("a:\\kalmor\\pipe.txt");
    ASSERT_NE(f, PLAT_NO_FILE);
    std::string got;
    for (int i = 0; i < 70000; i++) got.push_back((char)plat_read_byte(f));
    unsigned char four[4];
    ASSERT_EQ(plat_read4(f, four), 0);
    got.append((char*)four, 4);
    const unsigned char* view;
    size_t n;
    while ((n = plat_read_view(f, &view, 5000)) > 0) got.append((const char*)view, n);
    EXPECT_EQ(got, data);
    EXPECT_EQ(plat_read_byte(f), -1);
    EXPECT_EQ(plat_seek_end(f), (int64_t)data.size());
    EXPECT_EQ(plat_close(f), 0);
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace
