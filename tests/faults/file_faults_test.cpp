// Reads failing part way through a file, in the entry reader, the
// configuration reader and kalmidx: each must read as the end of the
// file there.  Every write of a long kalmidx run failing in turn, and a
// full device: reported, with a non-zero status, and what was written
// before is kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dict/lookup.h"
#include "indexer/kalmidx.h"
#include "dict/settings.h"
#include "platform/headless.h"
#include "platform/host_calls.h"
#include "platform/host_signals.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "viewer/config.h"

namespace {

const char index_write_error[] = "\n\n [003] Index file write error!!!\n\n";
const char text_read_error[] = "\n\n [005] Dic file read error!!!\n\n";
// "아무키나 누르세요 \n": the last message of a run that went well.
const char press_any_key[] = "\xbe\xc6\xb9\xab\xc5\xb0\xb3\xaa \xb4\xa9\xb8\xa3\xbc\xbc\xbf\xe4 \n";

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

class FileFaults : public FolderTest {
protected:
    void SetUp() override {
        headless_install();
        reset_lookup();
        reset_settings();
    }
    void TearDown() override {
        close_dictionary();
        plat_reset_faults();
        reset_lookup();
        reset_settings();
    }
    void open_dictionary(const std::string& text, const std::string& index) {
        close_dictionary();
        write_file("kalmor/kalmor.txt", text);
        write_file("kalmor/kalmor.idx", index);
        lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
        lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
        ASSERT_NE(lookup.text_file, PLAT_NO_FILE);
        ASSERT_NE(lookup.index_file, PLAT_NO_FILE);
        lookup.entry_count = (int32_t)(index.size() / 4);
        init_headword_cache();
        forget_top_probes();
    }
    void close_dictionary() {
        if (lookup.text_file != PLAT_NO_FILE) plat_close(lookup.text_file);
        if (lookup.index_file != PLAT_NO_FILE) plat_close(lookup.index_file);
        lookup.text_file = lookup.index_file = PLAT_NO_FILE;
    }
    // kalmidx on kalmor/kalmor.txt with the fault armed by arm; returns its status.
    int run_kalmidx(void (*arm)(long), long n) {
        headless_install();
        if (arm) arm(n);
        const int status = headless_run(kalmidx_main);
        plat_reset_faults();
        return status;
    }
};

}  // namespace

// A read failing after k bytes of the line gives the entry of a file that
// ends there: the index read (4 bytes) and the first k bytes of the line.
TEST_F(FileFaults, EntryReadFailingMidLineReadsAsTheEndOfTheFile) {
    const std::string line = "  apple \x01/\xb0\xa1 fruit\tand more/x";
    const std::string text = "zero/0\r\n" + line + "\r\nnext/2\r\n";
    const std::string index = index_bytes({0, 8, (uint32_t)(10 + line.size())});
    for (size_t k = 0; k <= line.size() + 2; ++k) {
        SCOPED_TRACE(k);
        // What the entry is in a file cut after k bytes of the line.
        open_dictionary(text.substr(0, 8 + k), index);
        read_entry(1);
        const std::string headword = lookup.headword, definition = lookup.definition;

        open_dictionary(text, index);
        plat_fail_read_after((long)(4 + k));
        read_entry(1);
        plat_reset_faults();
        EXPECT_EQ(lookup.headword, headword);
        EXPECT_EQ(lookup.definition, definition);
        EXPECT_EQ(lookup.line_buffer[LINE_BUFFER_SIZE - 1], 0);
    }
}

// A read of the index failing: the entry reads as an empty line, and
// the search still leaves current_entry inside the entries.
TEST_F(FileFaults, IndexReadFailingGivesEmptyEntries) {
    open_dictionary("apple/1\r\nbook/2\r\ncat/3\r\n", index_bytes({0, 9, 16}));
    for (long budget : {1L, 3L, 4L, 5L, 8L, 12L}) {
        SCOPED_TRACE(budget);
        init_headword_cache();
        plat_fail_read_after(budget);
        char word[] = "book";
        const int16_t result = find_entry(word);
        plat_reset_faults();
        EXPECT_TRUE(result == 0 || result == -1);
        EXPECT_GE(lookup.current_entry, 0);
        EXPECT_LT(lookup.current_entry, 3);
        EXPECT_LT(strlen(lookup.headword), (size_t)HEADWORD_SIZE);
    }
}

// The configuration read failing after k bytes sets what the file cut
// after k bytes sets.
TEST_F(FileFaults, ConfigurationReadFailingMidFileReadsAsTheEndOfTheFile) {
    const std::string separator = "\xba\xd0\xb8\xae\xb9\xae\xc0\xda", english = "\xbf\xb5\xbe\xee\xb8\xf0\xb5\xe5";
    const std::string config = separator + " = \"#\"\r\n" + english + "=\"on\"\r\n" + separator + "=\"%\"";
    int changed_separator = 0, changed_english = 0;
    for (size_t k = 1; k <= config.size(); ++k) {
        SCOPED_TRACE(k);
        write_file("kalmor/kalmor.cfg", config.substr(0, k));
        reset_settings();
        read_config();
        const settings_rec cut = settings;

        write_file("kalmor/kalmor.cfg", config);
        reset_settings();
        plat_fail_read_after((long)k);
        read_config();
        plat_reset_faults();
        EXPECT_EQ(settings.separator, cut.separator);
        EXPECT_EQ(settings.english_only, cut.english_only);
        changed_separator += settings.separator != '/';
        changed_english += settings.english_only;
    }
    EXPECT_GT(changed_separator, 0);  // the cuts reach the settings
    EXPECT_GT(changed_english, 0);
}

// kalmidx with the text read failing after k bytes writes the index of the
// text cut after k bytes, and ends as a complete run does.
TEST_F(FileFaults, KalmidxReadFailingMidFileIndexesWhatWasRead) {
    const std::string text = "a/b\r\n\tx/y\r\n\r\nlast\n";
    for (size_t k = 1; k <= text.size(); ++k) {
        SCOPED_TRACE(k);
        write_file("kalmor/kalmor.txt", text.substr(0, k));
        ASSERT_EQ(run_kalmidx(nullptr, 0), 0);
        const std::string cut = read_file("kalmor/kalmor.idx");

        write_file("kalmor/kalmor.txt", text);
        EXPECT_EQ(run_kalmidx(plat_fail_read_after, (long)k), 0);
        EXPECT_EQ(read_file("kalmor/kalmor.idx"), cut);
        EXPECT_TRUE(ends_with(headless_console(), press_any_key));
    }
}

// A disk that fails under kalmidx's pass, as the host shows it: the text
// is mapped, then its pages cannot be read although the file still holds
// them (fstat says so).
off_t whole_text_size = 0;
bool text_cut = false;

void* map_then_fail(void* at, size_t n, int prot, int flags, int fd, off_t offset) {
    void* m = host_calls_default.mmap(at, n, prot, flags, fd, offset);
    if (m != MAP_FAILED && fd >= 0 && !text_cut) {
        text_cut = truncate("kalmor/kalmor.txt", 0) == 0;  // every page of the mapping now faults
    }
    return m;
}

int fstat_says_whole(int fd, struct stat* st) {
    const int r = host_calls_default.fstat(fd, st);
    if (r == 0 && text_cut && S_ISREG(st->st_mode) && st->st_size == 0) st->st_size = whole_text_size;
    return r;
}

// The viewer's look-up over a text the disk fails under: the reads of the
// text find its end (as the viewer reads any failed read), the search
// ends inside the entries, and nothing hangs or faults again.
TEST_F(FileFaults, LookupOverATextThatCannotBeReadEndsItsReads) {
    std::string text;
    std::vector<long> offsets;
    for (int i = 0; i < 3000; ++i) {
        offsets.push_back((long)text.size());
        text += "w" + std::to_string(100000 + i) + "/definition\r\n";
    }
    open_dictionary(text, index_bytes(offsets));
    signal_dispositions before;
    save_signal_dispositions(&before);
    plat_catch_signals();
    whole_text_size = (off_t)text.size();
    text_cut = truncate("kalmor/kalmor.txt", 0) == 0;
    host_calls.fstat = fstat_says_whole;
    alarm(10);  // a read that faults for ever fails the test instead of hanging it
    char word[] = "w101500";
    const int16_t result = find_entry(word);
    alarm(0);
    reset_host_calls();
    restore_signal_dispositions(&before);
    EXPECT_EQ(result, -1);
    EXPECT_GE(lookup.current_entry, 0);
    EXPECT_LT(lookup.current_entry, 3000);
    EXPECT_STREQ(lookup.headword, "");
    EXPECT_STREQ(lookup.definition, "");
    EXPECT_EQ(plat_read_failed(lookup.text_file), 1);
}

// A file that shrinks under a search, cut at a page so that what is gone
// faults: the search takes the files as they are now, and gives what the
// same search gives over the shorter files from the start, down to the
// headwords it leaves in the cache.  A cut index reads as zeros in memory
// (every entry there would show the line at offset 0), a cut text as
// empty lines.
TEST_F(FileFaults, SearchOverAFileThatShrankReadsItAsItIsNow) {
    std::string text;
    std::vector<int64_t> offsets;
    for (int i = 0; i < 3000; ++i) {
        offsets.push_back((int64_t)text.size());
        text += "w" + std::to_string(100000 + i) + "/definition " + std::to_string(i) + "\r\n";
    }
    const std::string index = index_bytes(offsets);
    const long page = sysconf(_SC_PAGESIZE);
    const struct {
        const char* path;
        off_t cut;
        const char* word;
    } cases[] = {{"kalmor/kalmor.idx", (off_t)page, "w102000"},
                 {"kalmor/kalmor.idx", (off_t)page, "w100300"},
                 {"kalmor/kalmor.txt", 2 * (off_t)page, "w101700"},
                 {"kalmor/kalmor.txt", 2 * (off_t)page, "w100100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.word);
        struct outcome {
            int16_t result;
            int32_t entry;
            std::string headword, definition;
            std::vector<std::pair<int32_t, std::string>> slots;
        };
        auto search = [&](bool cut_now) {
            signal_dispositions before;
            save_signal_dispositions(&before);
            plat_catch_signals();
            if (cut_now) {
                EXPECT_EQ(truncate(c.path, c.cut), 0);
            }
            char word[HEADWORD_SIZE];
            strcpy(word, c.word);
            alarm(10);  // a read that faults for ever fails the test instead of hanging it
            outcome o;
            o.result = find_entry(word);
            alarm(0);
            restore_signal_dispositions(&before);
            o.entry = lookup.current_entry;
            o.headword = lookup.headword;
            o.definition = lookup.definition;
            for (const headword_cache_slot& slot : lookup.headword_cache)
                if (slot.entry >= 0) o.slots.emplace_back(slot.entry, slot.headword);
            return o;
        };
        // The same search over the files as they are after the cut.
        open_dictionary(text, index);
        ASSERT_EQ(truncate(c.path, c.cut), 0);
        close_dictionary();
        lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
        lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
        const outcome expect = search(false);

        open_dictionary(text, index);
        const outcome got = search(true);
        EXPECT_EQ(got.result, expect.result);
        EXPECT_EQ(got.entry, expect.entry);
        EXPECT_EQ(got.headword, expect.headword);
        EXPECT_EQ(got.definition, expect.definition);
        EXPECT_EQ(got.slots, expect.slots);
        // Each headword cached is the entry's as read now.
        for (const auto& slot : got.slots) {
            read_entry(slot.first);
            EXPECT_EQ(slot.second, lookup.headword) << slot.first;
        }
    }
}

// kalmidx whose text cannot be read part way: reported with its own
// message and a non-zero status, and the old index stays as it was, with
// no temporary file beside it (a read error is no end of the file).
TEST_F(FileFaults, KalmidxTextReadErrorIsReportedAndLeavesTheIndexAsItWas) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "w" + std::to_string(i) + "/d\r\n";
    write_file("kalmor/kalmor.txt", text);
    write_file("kalmor/kalmor.idx", "old");
    whole_text_size = (off_t)text.size();
    text_cut = false;
    host_calls.mmap = map_then_fail;
    host_calls.fstat = fstat_says_whole;
    const int status = run_kalmidx(nullptr, 0);
    reset_host_calls();
    ASSERT_TRUE(text_cut);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(ends_with(headless_console(), text_read_error)) << headless_console();
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kalmor"), std::filesystem::directory_iterator()), 2);
}

// A text whose index takes several writes: the Nth write failing, for
// every N until none fires, is reported with a non-zero status, and the
// index is the one of the run before, byte for byte, with no temporary
// file left beside it.  (tests/indexer covers the first and second write
// and the close on a small text.)
TEST_F(FileFaults, KalmidxEveryWriteFailingIsReportedAndLeavesTheIndexAsItWas) {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "w" + std::to_string(i) + "/d\r\n";
    write_file("kalmor/kalmor.txt", text);
    ASSERT_EQ(run_kalmidx(nullptr, 0), 0);
    const std::string full = read_file("kalmor/kalmor.idx");
    ASSERT_EQ(full.size(), 4u * 60000);

    int failed_runs = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100);
        const int status = run_kalmidx(plat_fail_write_at, n);
        const std::string index = read_file("kalmor/kalmor.idx");
        if (status == 0) {
            EXPECT_EQ(index, full);
            EXPECT_TRUE(ends_with(headless_console(), press_any_key));
            break;
        }
        ++failed_runs;
        EXPECT_NE(status, 0);
        EXPECT_TRUE(ends_with(headless_console(), index_write_error)) << headless_console();
        EXPECT_EQ(index, full);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kalmor"), std::filesystem::directory_iterator()), 2);
    }
    EXPECT_GE(failed_runs, 3);  // the index went out in several writes
}

// An index that is a link to a device (here one that refuses every write,
// as a full disk would) is not replaced: only a regular file can be, so
// the device is never renamed over and nothing is written to it.
TEST_F(FileFaults, KalmidxIndexLinkedToADeviceIsNotCreated) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    write_file("kalmor/kalmor.txt", "a/b\r\nc/d\r\n");
    ASSERT_EQ(symlink("/dev/full", "kalmor/kalmor.idx"), 0);
    EXPECT_EQ(run_kalmidx(nullptr, 0), -1);
    EXPECT_EQ(headless_console(), "");
    EXPECT_TRUE(std::filesystem::is_symlink("kalmor/kalmor.idx"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// The text changed by another program part way through kalmidx's pass (at
// the pass's first giving back of pages it has read, 2 MiB in): cut short,
// written in place at the same size, grown, or renamed over.  The offsets
// fit no version of the text, so the run fails as a failed read does and
// the old index stays, with nothing beside it.
struct text_change {
    const char* name;
    void (*change)();
};

void PrintTo(const text_change& c, std::ostream* os) { *os << c.name; }

const text_change* pending_change = nullptr;

int madvise_then_change(void* at, size_t n, int advice) {
    if (pending_change && advice == MADV_DONTNEED) {
        pending_change->change();
        pending_change = nullptr;
    }
    return host_calls_default.madvise(at, n, advice);
}

const text_change text_changes[] = {
    {"CutShort", [] { ASSERT_EQ(truncate("kalmor/kalmor.txt", 1 << 20), 0); }},
    {"WrittenInPlace",
     [] {
         FILE* f = fopen("kalmor/kalmor.txt", "r+b");
         ASSERT_NE(f, nullptr);
         fputs("zzzz/changed\r\n", f);
         fclose(f);
     }},
    {"Grown",
     [] {
         FILE* f = fopen("kalmor/kalmor.txt", "ab");
         ASSERT_NE(f, nullptr);
         fputs("zzzz/added\r\n", f);
         fclose(f);
     }},
    {"RenamedOver",
     [] {
         write_file("kalmor/new.txt", "a/b\r\n");
         ASSERT_EQ(rename("kalmor/new.txt", "kalmor/kalmor.txt"), 0);
     }},
};

class KalmidxTextChanges : public FileFaults, public ::testing::WithParamInterface<text_change> {};

TEST_P(KalmidxTextChanges, FailTheRunAndLeaveTheIndexAsItWas) {
    std::string text;
    for (int i = 0; text.size() < 4u << 20; ++i) text += "w" + std::to_string(i) + "/d\r\n";
    write_file("kalmor/kalmor.txt", text);
    // Written long ago, so that a write now gives it another modification time.
    const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "kalmor/kalmor.txt", long_ago, 0), 0);
    write_file("kalmor/kalmor.idx", "old");
    pending_change = &GetParam();
    host_calls.madvise = madvise_then_change;
    const int status = run_kalmidx(nullptr, 0);
    reset_host_calls();
    ASSERT_EQ(pending_change, nullptr);  // the change was made mid-pass
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(ends_with(headless_console(), text_read_error)) << headless_console();
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("kalmor"), std::filesystem::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(Changes, KalmidxTextChanges, ::testing::ValuesIn(text_changes),
                         [](const ::testing::TestParamInfo<text_change>& i) { return std::string(i.param.name); });
