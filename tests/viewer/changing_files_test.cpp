// The viewer's dictionary files changed by another program while it runs,
// and the index's last entry of nothing that older index builders wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "kalmor_version.h"
#include "dict/lookup.h"
#include "platform/headless.h"
#include "platform/test_hooks.h"
#include "tests/support/files.h"
#include "tests/support/screen_text.h"
#include "tests/viewer/viewer_fixture.h"

using namespace keys;

namespace {

const std::string frame_top = "╓" + repeat("─", 78) + "╖";
const std::string frame_bottom = "╙" + repeat("─", 78) + "╜";
const std::string box_blank = "║" + spaces(78) + "║";

std::string box_row(const std::string& text) { return "║" + text + spaces(78 - (int)text.size()) + "║"; }

// Runs the index builder in the current folder, as a user would in another
// window; returns its exit status.
int run_kalmidx() {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        alarm(30);
        std::freopen("/dev/null", "r", stdin);
        std::freopen("/dev/null", "w", stdout);
        execl(KALMIDX_PATH, "kalmidx", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The sample dictionary starts "APPLE/a fruit\r\nBOOK/thing to read\r\n": 35
// bytes for the first two entries.
const char* const TEXT = "kalmor/kalmor.txt";
const char* const INDEX = "kalmor/kalmor.idx";

struct change_case {
    const char* name;
    void (*change)();
    // Row 3 and the box's first row after each of: Down from entry 0,
    // Down again, Enter on "zebra".  Empty: anything that is not a crash.
    std::vector<std::string> headwords;
    std::vector<std::string> first_rows;
};

void PrintTo(const change_case& c, std::ostream* os) { *os << c.name; }

void truncate_text() { ASSERT_EQ(truncate(TEXT, 0), 0); }
void shorten_text() { ASSERT_EQ(truncate(TEXT, 20), 0); }  // "APPLE/a fruit\r\nBOOK/"
void truncate_index() { ASSERT_EQ(truncate(INDEX, 0), 0); }
void lengthen_text() { append_file(TEXT, "ZZZ/later\r\n"); }
void replace_text_by_rename() {
    write_file("kalmor/new.txt", "NEW/replaced\r\n");
    ASSERT_EQ(rename("kalmor/new.txt", TEXT), 0);
}
void rebuild_with_kalmidx() {
    write_file(TEXT, "ANT/insect\r\nBEE/honey\r\n");  // rewritten in place, as an editor saves it
    ASSERT_EQ(run_kalmidx(), 0);
    ASSERT_EQ(read_file(INDEX), index_bytes({0, 12}));
}

class ChangingFiles : public ViewerTest, public ::testing::WithParamInterface<change_case> {};

TEST_P(ChangingFiles, ViewerGoesOnWithWhatTheFilesHoldNowOrHeldBefore) {
    write_dictionary(sample_entries());
    // Probe every entry first, so the mapping and the cache hold them.
    for (const char* w : {"apple", "book", "long", "zebra"}) {
        type(w);
        key(ENTER);
    }
    key(UP);
    key(UP);
    key(UP);  // back at entry 0
    act(GetParam().change);
    key(DOWN);
    look();
    key(DOWN);
    look();
    type("zebra");
    key(ENTER);
    look();
    key(UP);
    key(DOWN);
    key(RIGHT);
    key(LEFT);
    look();
    ASSERT_EQ(run(), 0);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row_full(i, 4), frame_top);
        EXPECT_EQ(row_full(i, 10), frame_bottom);
    }
    const change_case& c = GetParam();
    for (size_t i = 0; i < c.headwords.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row(int(i), 3).substr(row(int(i), 3).find(':') + 1), c.headwords[i]);
        EXPECT_EQ(row_full(int(i), 5), c.first_rows[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangingFiles,
    ::testing::Values(
        change_case{"text_truncated", truncate_text, {"", "", ""}, {box_blank, box_blank, box_blank}},
        change_case{"text_shortened", shorten_text, {" BOOK", "", ""}, {box_blank, box_blank, box_blank}},
        change_case{"index_truncated", truncate_index, {"", "", ""}, {box_blank, box_blank, box_blank}},
        change_case{"text_lengthened", lengthen_text, {" BOOK", " LONG", " ZEBRA"}, {box_row("thing to read"), box_row(std::string(78, 'a')), box_blank}},
        // The new text at the path is the one read, with the index there:
        // its offsets past the new text's end read as empty lines.
        change_case{"text_replaced_by_rename", replace_text_by_rename, {"", "", ""}, {box_blank, box_blank, box_blank}},
        change_case{"rebuilt_by_kalmidx", rebuild_with_kalmidx, {}, {}}),
    [](const ::testing::TestParamInfo<change_case>& i) { return std::string(i.param.name); });

// Files rewritten in place while the viewer runs, after every entry was
// probed (so the cache and the mapping hold the old ones): each look-up
// after the change answers from the files as they are now, never "found"
// with another word, never empty for good.
struct rewrite_case {
    const char* name;
    void (*change)();
    std::vector<std::string> words;  // looked up one after the other after the change
    std::vector<std::string> rows3;  // row 3 after each
    std::vector<std::string> rows5;  // and the box's first row
};

void PrintTo(const rewrite_case& c, std::ostream* os) { *os << c.name; }

// A new consistent pair copied over both files, as cp writes them: the same
// files, truncated and written again, of another size than before.
void copy_new_pair() {
    const dictionary_files d = dictionary_of({"ANT/insect", "BEE/honey", "CAT/pet", "SCHOOL/place to learn", "ZOO/animals"});
    write_file(TEXT, d.text);
    write_file(INDEX, d.index);
}

class RewrittenInPlace : public ViewerTest, public ::testing::WithParamInterface<rewrite_case> {};

TEST_P(RewrittenInPlace, LookUpsAnswerFromTheFilesAsTheyAreNow) {
    const rewrite_case& c = GetParam();
    write_dictionary({"APPLE/a fruit", "BOOK/thing to read", "LONG/" + long_definition(), "ZEBRA/striped"});
    for (const char* w : {"apple", "book", "long", "zebra"}) {
        type(w);
        key(ENTER);
    }
    act(c.change);
    for (const std::string& w : c.words) {
        type(w);
        key(ENTER);
        look();
    }
    ASSERT_EQ(run(), 0);
    for (size_t i = 0; i < c.words.size(); i++) {
        SCOPED_TRACE(c.words[i]);
        EXPECT_EQ(row(int(i), 3), c.rows3[i]);
        EXPECT_EQ(row_full(int(i), 5), c.rows5[i]);
    }
}

// The index less its last entry: 4 bytes less, inside its last page.
void shorten_index() { ASSERT_EQ(truncate(INDEX, 12), 0); }

INSTANTIATE_TEST_SUITE_P(
    Rewrites, RewrittenInPlace,
    ::testing::Values(
        rewrite_case{"new_pair_copied_over", copy_new_pair, {"school", "book"}, {"찾은 단어 : SCHOOL", "근접 단어 : BEE"}, {box_row("place to learn"), box_row("honey")}},
        rewrite_case{"index_shortened_in_its_last_page", shorten_index, {"zebra", "apple"}, {"근접 단어 : LONG", "찾은 단어 : APPLE"}, {box_row(std::string(78, 'a')), box_row("a fruit")}}),
    [](const ::testing::TestParamInfo<rewrite_case>& i) { return std::string(i.param.name); });

// Truncated to nothing and written again as it was: empty while it is
// empty, whole again once it is whole, without a restart.
TEST_F(ViewerTest, TextTruncatedAndRestoredIsReadAgain) {
    write_dictionary(sample_entries());
    for (const char* w : {"apple", "book", "long", "zebra"}) {
        type(w);
        key(ENTER);
    }
    act(truncate_text);
    type("book");
    key(ENTER);
    look();
    act([] { write_file(TEXT, dictionary_of(sample_entries()).text); });
    type("book");
    key(ENTER);
    look();
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "근접 단어 :");
    EXPECT_EQ(row_full(0, 5), box_blank);
    EXPECT_EQ(row(1, 3), "찾은 단어 : BOOK");
    EXPECT_EQ(row_full(1, 5), box_row("thing to read"));
    EXPECT_EQ(row(2, 3), "찾은 단어 : LONG");
    EXPECT_EQ(row_full(2, 5), box_row(std::string(78, 'a')));
}

// A line that runs into a GiB of dropped bytes (a hole of zeros in the
// text) is read only MAX_LINE_SCAN_BYTES far, by the search's probes and
// by the entry reader alike: its headword and definition end there, and
// each look-up onto it reads a few of those bounds, not the file.
TEST_F(ViewerTest, ALineRunningIntoAGibOfDroppedBytesIsReadOnlyAsFarAsItsBound) {
    const std::string head = "APPLE/a fruit\r\nBOOK";
    const int64_t hole = int64_t(1) << 30;
    const std::string tail = "S/tail\r\nZEBRA/striped\r\n";
    write_file(TEXT, head);
    ASSERT_EQ(truncate(TEXT, int64_t(head.size()) + hole), 0);
    append_file(TEXT, tail);
    write_file(INDEX, index_bytes({0, 15, int64_t(head.size()) + hole + 8}));
    plat_fail_read_after(1L << 40);  // no limit that is reached: it counts the bytes read
    type("apple");
    key(ENTER);
    key(DOWN);
    look();
    type("book");
    key(ENTER);
    look();
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : BOOK");
    EXPECT_EQ(row_full(0, 5), box_blank);
    EXPECT_EQ(row(1, 3), "찾은 단어 : BOOK");
    EXPECT_EQ(row_full(1, 5), box_blank);
    EXPECT_EQ(row(2, 3), "찾은 단어 : ZEBRA");
    EXPECT_EQ(row_full(2, 5), box_row("striped"));
    EXPECT_LT(plat_bytes_read(), 16 * MAX_LINE_SCAN_BYTES);
}

// An index written by the old rule ends with an entry for the text's final
// line break.  It is no entry: a word after every headword shows the last
// real entry, and Down stops there, as with an index without it.
class LastEntry : public ViewerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LastEntry, OfNothingIsLeftOut) {
    write_dictionary({"APPLE/a fruit", "BOOK/thing to read"});
    if (GetParam()) append_file(INDEX, index_bytes({(int64_t)read_file(TEXT).size() - 1}));
    type("zzz");
    key(ENTER);
    look();
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "근접 단어 : BOOK");
    EXPECT_EQ(row_full(0, 5), box_row("thing to read"));
    EXPECT_EQ(row(1, 3), "근접 단어 : BOOK");
    EXPECT_EQ(row_full(1, 5), box_row("thing to read"));
}

INSTANTIATE_TEST_SUITE_P(Indexes, LastEntry, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "written_by_the_old_rule" : "as_written_now");
                         });

}  // namespace

namespace {

// Whatever is not a regular file counts as missing, and nothing waits on
// it: a FIFO with no writer, a FIFO whose writer stays open, a link to
// /dev/zero, a folder.  The text and the index end the viewer with their
// fatal codes; the configuration leaves the defaults.
struct hostile_case {
    const char* name;
    const char* file;  // the file of the kalmor folder made hostile
    int status;
    std::string console_end;
};

void PrintTo(const hostile_case& c, std::ostream* os) { *os << c.name; }

enum hostile_kind { FIFO_NO_WRITER,
                    FIFO_WRITER_OPEN,
                    LINK_TO_DEV_ZERO,
                    FOLDER };

class HostileFiles : public ViewerTest,
                     public ::testing::WithParamInterface<std::tuple<hostile_case, hostile_kind>> {};

TEST_P(HostileFiles, CountAsMissingWithoutWaiting) {
    const hostile_case& c = std::get<0>(GetParam());
    const hostile_kind kind = std::get<1>(GetParam());
    write_dictionary(sample_entries());
    const std::string path = std::string("kalmor/") + c.file;
    std::remove(path.c_str());
    pid_t writer = -1;
    switch (kind) {
    case FIFO_NO_WRITER:
    case FIFO_WRITER_OPEN:
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        if (kind == FIFO_WRITER_OPEN) {
            writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                alarm(20);  // never outlives the test
                int fd = open(path.c_str(), O_WRONLY);
                pause();
                _exit(fd >= 0 ? 0 : 1);
            }
        }
        break;
    case LINK_TO_DEV_ZERO:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
    case FOLDER:
        ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
        break;
    }
    type("book");
    key(ENTER);
    look();
    alarm(20);  // a hang fails the test instead of stalling the suite
    const int status = run();
    alarm(0);
    if (writer > 0) {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    EXPECT_EQ(status, c.status);
    const std::string& console = headless_console();
    ASSERT_GE(console.size(), c.console_end.size());
    EXPECT_EQ(console.substr(console.size() - c.console_end.size()), c.console_end);
    if (c.status == 0) {
        EXPECT_EQ(row(0, 3), "찾은 단어 : BOOK");  // the defaults: "/" splits
    }
}

std::string hostile_name(const ::testing::TestParamInfo<std::tuple<hostile_case, hostile_kind>>& i) {
    static const char* const kinds[] = {"fifo_no_writer", "fifo_writer_open", "link_to_dev_zero", "folder"};
    return std::string(std::get<0>(i.param).name) + "_" + kinds[std::get<1>(i.param)];
}

INSTANTIATE_TEST_SUITE_P(
    Types, HostileFiles,
    ::testing::Combine(::testing::Values(hostile_case{"text", "kalmor.txt", 1, "\n\n Error 1 (  )\n\n"},
                                         hostile_case{"index", "kalmor.idx", 1,
                                                      "\n\n Error 3 ( a:\\kalmor\\kalmor.idx )\n\n"},
                                         hostile_case{"configuration", "kalmor.cfg", 0, "Ver " KALMOR_VERSION "\n"}),
                       ::testing::Values(FIFO_NO_WRITER, FIFO_WRITER_OPEN, LINK_TO_DEV_ZERO, FOLDER)),
    hostile_name);

}  // namespace
