// The access advice the file layer gives the host for its mappings, seen
// through the table of host calls: the viewer's look-ups leave both
// dictionary files advised random (so that a page fault reads the page,
// not a read-ahead window about it), and a pass from the start to the end
// in views, as kalmidx reads, gets the host's usual advice back for the
// rest of its file (its read-ahead), until it reads elsewhere.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "dict/lookup.h"
#include "dict/settings.h"
#include "platform/host_calls.h"
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

struct advice {
    const unsigned char* at;
    size_t n;
    int kind;
};

// The access advice given since the fixture began: MADV_NORMAL, _RANDOM
// and _SEQUENTIAL only (the helper thread's population of pages ahead of a
// pass, and the release of pages behind it, are other calls).
std::mutex advice_lock;
std::vector<advice> advices;

int madvise_noted(void* at, size_t n, int kind) {
    if (kind == MADV_NORMAL || kind == MADV_RANDOM || kind == MADV_SEQUENTIAL) {
        std::lock_guard<std::mutex> hold(advice_lock);
        advices.push_back({static_cast<const unsigned char*>(at), n, kind});
    }
    return host_calls_default.madvise(at, n, kind);
}

std::vector<advice> advices_given() {
    std::lock_guard<std::mutex> hold(advice_lock);
    return advices;
}

class MappingAdvice : public FolderTest {
protected:
    void SetUp() override {
        reset_lookup();
        reset_settings();
        {
            std::lock_guard<std::mutex> hold(advice_lock);
            advices.clear();
        }
        host_calls.madvise = madvise_noted;
    }
    void TearDown() override {
        close_dictionary();
        reset_host_calls();
    }
    // The mapping of an open file: its first byte and its length.
    static advice mapping_of(plat_file f) {
        int64_t size = 0;
        const unsigned char* at = plat_file_bytes(f, &size);
        return {at, size_t(size), 0};
    }
};

std::string text_of(const std::vector<advice>& given) {
    std::string s;
    for (const advice& a : given)
        s += std::to_string(a.kind) + "@" + std::to_string(reinterpret_cast<uintptr_t>(a.at)) + "+" +
             std::to_string(a.n) + " ";
    return s;
}

// Look-ups, the steps between entries, and the reading of lines that run
// over several views of the reader give no advice but random, for the
// whole of each file, once at its open.
TEST_F(MappingAdvice, LookUpsLeaveBothFilesRandom) {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "w%04d/", i);
        // Every tenth line runs over several views of the line reader: the
        // TABs it drops are no part of the bytes it keeps.
        const std::string tabs(i % 10 == 0 ? 4 * LINE_BUFFER_SIZE : 0, '\t');
        lines.push_back(head + tabs + std::string(40, char('a' + i % 26)));
    }
    const dictionary_files d = dictionary_of(lines);
    write_file("kalmor/kalmor.txt", d.text);
    write_file("kalmor/kalmor.idx", d.index);
    ASSERT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_OPEN);
    for (int i = 0; i < 300; i += 7) {
        char word[HEADWORD_SIZE];
        std::snprintf(word, sizeof word, "w%04d", i);
        ASSERT_EQ(find_entry(word), 0) << word;
    }
    lookup.current_entry = 0;
    read_entry(0);
    while (next_entry()) {
    }
    while (previous_entry()) {
    }

    const advice text = mapping_of(lookup.text_file), index = mapping_of(lookup.index_file);
    ASSERT_TRUE(text.at && index.at);
    const std::vector<advice> given = advices_given();
    ASSERT_EQ(given.size(), 2u) << text_of(given);
    for (const advice& a : given) {
        EXPECT_EQ(a.kind, MADV_RANDOM);
        EXPECT_TRUE((a.at == text.at && a.n == text.n) || (a.at == index.at && a.n == index.n)) << text_of(given);
    }
    EXPECT_NE(given[0].at, given[1].at);
}

// A pass in views from the start, as kalmidx makes it, gets the usual
// advice back for the rest of the file early on, once; a view elsewhere
// after it (a look-up) makes the whole mapping random again, and the next
// pass is seen as one again.
TEST_F(MappingAdvice, PassGetsTheUsualReadAheadForTheRestOfItsFile) {
    const size_t size = 1u << 20, view_bytes = 256 * 1024;
    write_file("kalmor/kalmor.txt", std::string(size, 'x'));
    plat_file f = plat_open_read("a:\\kalmor\\kalmor.txt");
    ASSERT_NE(f, PLAT_NO_FILE);
    const advice whole = mapping_of(f);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(plat_seek(f, 0), 0);
        const unsigned char* view;
        size_t read = 0, n;
        while ((n = plat_read_view(f, &view, view_bytes)) > 0) read += n;
        EXPECT_EQ(read, size);
        ASSERT_EQ(plat_seek(f, size / 3), 0);
        ASSERT_EQ(plat_read_view(f, &view, 100), 100u);
    }
    plat_close(f);

    const std::vector<advice> given = advices_given();
    ASSERT_EQ(given.size(), 5u) << text_of(given);
    EXPECT_EQ(given[0].kind, MADV_RANDOM);  // at the open
    EXPECT_TRUE(given[0].at == whole.at && given[0].n == whole.n) << text_of(given);
    for (int pass = 0; pass < 2; ++pass) {
        const advice& usual = given[1 + 2 * pass];
        const advice& random = given[2 + 2 * pass];
        EXPECT_EQ(usual.kind, MADV_NORMAL);
        // From a page within the first half on, to the end.
        EXPECT_GT(usual.at, whole.at);
        EXPECT_LE(usual.at, whole.at + size / 2);
        EXPECT_EQ(usual.at + usual.n, whole.at + whole.n) << text_of(given);
        EXPECT_EQ(random.kind, MADV_RANDOM);
        EXPECT_TRUE(random.at == whole.at && random.n == whole.n) << text_of(given);
    }
}

}  // namespace
