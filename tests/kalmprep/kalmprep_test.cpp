// kalmprep: what it writes must be what the viewer searches correctly.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "dict/lookup.h"
#include "dict/settings.h"
#include "kalmprep/check.h"
#include "kalmprep/prepare.h"
#include "dict/format.h"
#include "platform/platform.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

bool has_problem(const std::vector<problem>& ps, long line, const char* words, bool left_out) {
    for (const problem& p : ps)
        if (p.line == line && problem_text(p).find(words) != std::string::npos && p.left_out == left_out) return true;
    return false;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t e = text.find("\r\n", pos);
        EXPECT_NE(e, std::string::npos) << "every line ends with CR LF";
        if (e == std::string::npos) break;
        out.push_back(text.substr(pos, e - pos));
        pos = e + 2;
    }
    return out;
}

}  // namespace

// UTF-8 in, EUC-KR with CR LF out, in the viewer's order: ASCII by its
// upper-case form (so "apple" sorts before "Banana" and before "[x"),
// Hangul after ASCII, KS symbols after Hangul.
TEST(Prepare, ConvertsAndSortsByTheViewersKey) {
    const std::string input =
        "사전\tdictionary\n"
        "Banana/yellow\n"
        "※\treference mark\n"
        "apple/fruit\r\n"
        "[x/bracket\n"
        "가\tfirst syllable\n";
    prepare_options o;
    const prepare_result r = prepare_dictionary(input, o);
    EXPECT_EQ(r.detected, ENCODING_UTF8);
    EXPECT_EQ(r.left_out, 0);
    const std::vector<std::string> got = lines_of(r.output);
    const std::vector<std::string> want = {
        "apple/fruit", "Banana/yellow", "[x/bracket",
        "\xB0\xA1/first syllable",      // 가
        "\xBB\xE7\xC0\xFC/dictionary",  // 사전
        "\xA1\xD8/reference mark",      // ※
    };
    EXPECT_EQ(got, want);
}

// Nothing is lost silently: a line the viewer could not find or show
// whole is left out and reported; a headword on several lines is kept
// (homonyms are entries Up and Down reach) and noted once.
TEST(Prepare, ReportsEveryLineItLeavesOutOrCannotWriteWhole) {
    const std::string input = "ok/fine\n"
                              "\xEB\x98\xA0/not in KS X 1001\n"  // 똠
                              "a/b\tc\n"                         // TAB split: the separator stands in the headword
                              + std::string(78, 'h') + "/lost definition\n" + "ok/again\n" + "\t/no headword\n" +
                              std::string(77, 'g') + "/shown\n" + "long/" + std::string(2995, 'd') + "\n" + "long/" +
                              std::string(2994, 'd') + "\n" + "ok/third\n";
    prepare_options o;
    const prepare_result r = prepare_dictionary(input, o);
    std::string got;
    for (const problem& p : r.problems) got += std::to_string(p.line) + ": " + problem_text(p) + "\n";
    EXPECT_EQ(got,
              "1: the same headword as line 5 and 1 more line: a search shows one of them, Up and Down reach the "
              "others\n"
              "2: column 1: U+B620 (\xEB\x98\xA0) cannot be written in KS X 1001; line left out\n"
              "3: the separator stands inside the headword; line left out\n"
              "4: headword of 78 bytes: the viewer cuts it and shows no definition (at most 77); line left out\n"
              "6: empty headword; line left out\n"
              "8: line of 3000 bytes: the viewer keeps only the first 2999; line left out\n");
    EXPECT_EQ(r.left_out, 5);
    EXPECT_EQ(r.entries, 5);
    // Every line written is shown whole, and the homonyms stay in input order.
    EXPECT_TRUE(check_dictionary(r.output, '/').searchable());
    EXPECT_NE(r.output.find("ok/fine\r\nok/again\r\nok/third\r\n"), std::string::npos);

    o.replace = true;
    const prepare_result replaced = prepare_dictionary("\xEB\x98\xA0\xEA\xB0\x80/x\n", o);
    EXPECT_EQ(replaced.left_out, 0);
    EXPECT_EQ(replaced.output, "?\xB0\xA1/x\r\n");
}

TEST(Prepare, ReadsEucKrAndRefusesBytesThatAreNoKsCode) {
    prepare_options o;
    const prepare_result r = prepare_dictionary("\xC7\xD1/han\n\x81\x41/uhc only\n", o);
    EXPECT_EQ(r.detected, ENCODING_EUC_KR);
    EXPECT_EQ(r.output, "\xC7\xD1/han\r\n");
    EXPECT_TRUE(has_problem(r.problems, 2, "0x81", true));
}

// A separator that a Johab trail byte can equal would split a Hangul
// headword early in the viewer: such a line must not be written.
// The viewer never takes a byte inside a code for the separator, so a
// line whose headword holds the separator's byte that way is written.
TEST(Prepare, WritesLinesWhoseHeadwordHoldsTheSeparatorByteInsideACode) {
    prepare_options o;
    o.separator = 'a';  // 가 is Johab 0x88 0x61, and 0x61 is 'a'
    const prepare_result r = prepare_dictionary("\xEA\xB0\x80\tsyllable\n", o);
    EXPECT_EQ(r.entries, 1);
    EXPECT_EQ(r.output, "\xB0\xA1"
                        "asyllable\r\n");
    EXPECT_TRUE(r.problems.empty());
}

TEST(Check, FindsWhatBreaksTheSearch) {
    struct row {
        const char* name;
        std::string text;
        bool searchable;
        const char* words;
    };
    const row rows[] = {
        {"sorted", "a/1\r\nb/2\r\n", true, ""},
        {"unsorted", "b/2\r\na/1\r\n", false, "out of order"},
        {"lf only", "a/1\nb/2\n", false, "LF alone"},
        {"case folded order", "apple/1\r\nBANANA/2\r\n", true, ""},
        {"not KS", "a/\x81\x41\r\n", false, "no KS X 1001"},
        {"cut headword", std::string(78, 'x') + "/def\r\n", false, "headword of 78"},
    };
    for (const row& r : rows) {
        const check_result c = check_dictionary(r.text, '/');
        EXPECT_EQ(c.searchable(), r.searchable) << r.name;
        if (*r.words) {
            bool found = false;
            for (const problem& p : c.problems) found |= problem_text(p).find(r.words) != std::string::npos;
            EXPECT_TRUE(found) << r.name;
        }
    }
}

// The proof that matters: every headword of a shuffled word list, once
// prepared, is found by the viewer's own search over the index kalmprep
// writes, with its definition, whatever the separator: also one that the
// second byte of a Johab code equals (가 is 0x88 0x61, "a"; 앞 is 0xB4
// 0x7C, "|"), which the viewer never splits at.
TEST(Prepare, EveryHeadwordIsFoundByTheViewer) {
    const std::vector<std::string> pieces = {"\xEA\xB0\x80", "\xEB\x82\x98", "\xED\x95\x9C", "\xEA\xB8\x80",       // 가 나 한 글
                                             "\xEC\x95\x9E", "a", "Z", "m", " ", "\xE2\x80\xBB", "\xE5\xAD\xB8"};  // 앞 ※ 學
    for (const char sep : {'/', 'a', '|'}) {
        SCOPED_TRACE(sep);
        std::mt19937 rng(7);
        std::string input;
        for (int i = 0; i < 400; ++i) {
            std::string w;
            const int n = 1 + (int)(rng() % 5);
            for (int k = 0; k < n; ++k) {
                const std::string& piece = pieces[rng() % pieces.size()];
                if (piece != std::string(1, sep)) w += piece;
            }
            if (w.find_first_not_of(' ') == std::string::npos) w = "x";
            input += w + "\tdefinition " + std::to_string(i) + "\n";
        }
        prepare_options o;
        o.separator = (unsigned char)sep;
        const prepare_result r = prepare_dictionary(input, o);
        ASSERT_EQ(r.left_out, 0);
        EXPECT_TRUE(check_dictionary(r.output, o.separator).searchable());

        temp_folder folder;  // where the viewer's paths lead
        folder.enter();
        ASSERT_EQ(mkdir("kalmor", 0755), 0);
        write_file("kalmor/kalmor.txt", r.output);
        write_file("kalmor/kalmor.idx", build_index(r.output));
        reset_lookup();
        reset_settings();
        settings.separator = o.separator;
        lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
        lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
        ASSERT_NE(lookup.text_file, PLAT_NO_FILE);
        ASSERT_NE(lookup.index_file, PLAT_NO_FILE);
        lookup.entry_count = (int32_t)(plat_seek_end(lookup.index_file) / 4);
        init_headword_cache();
        // Search each entry's headword as the line editor would hand it over:
        // Johab code, as typed.
        for (const std::string& line : lines_of(r.output)) {
            const std::string hw = line.substr(0, line.find(sep));
            char word[HEADWORD_SIZE];
            comparison_key((hw + sep).c_str(), word);
            EXPECT_EQ(find_entry(word), 0) << hw;
            EXPECT_EQ(std::string(lookup.definition).rfind("definition ", 0), 0u) << hw;
        }
        plat_close(lookup.text_file);
        plat_close(lookup.index_file);
        reset_settings();
    }
}

namespace {

// A shuffled list with duplicates, long shared beginnings (keys that tie
// on their first 8 bytes), lines left out and blank lines.
std::string varied_list(int lines, unsigned seed) {
    std::mt19937 rng(seed);
    const char* syllables[] = {"가", "나", "다", "한", "글", "사", "전", "학"};
    std::string input;
    for (int i = 0; i < lines; ++i) {
        std::string w;
        const int n = 1 + int(rng() % 7);
        // Half the words share their first four syllables.
        if (rng() % 2) w = "한글사전";
        for (int k = 0; k < n; ++k) w += syllables[rng() % 8];
        switch (rng() % 20) {
        case 0: input += "\n"; break;               // blank
        case 1: input += w + "\xff\tbad\n"; break;  // left out
        case 2: input += "Apple" + std::to_string(rng() % 5) + "\tdup\n"; break;
        default: input += w + "\tdefinition " + std::to_string(i) + "\n";
        }
    }
    return input;
}

}  // namespace

// Many chunks on several threads give byte for byte what one chunk on one
// thread gives: the same text, index, problems and line numbers, equal
// headwords in input order.
TEST(Prepare, ChunksAndThreadsChangeNothing) {
    const std::string input = varied_list(6000, 11);
    prepare_options one;
    one.threads = 1;
    const prepare_result serial = prepare_dictionary(input, one);
    ASSERT_EQ(serial.status, PREPARED);
    ASSERT_GT(serial.entries, 5000);
    ASSERT_GT(serial.left_out, 100);
    for (size_t chunk : {size_t(1), size_t(100), size_t(4096)}) {
        SCOPED_TRACE(chunk);
        prepare_options many;
        many.threads = 4;
        many.chunk_bytes = chunk;
        const prepare_result parallel = prepare_dictionary(input, many);
        EXPECT_EQ(parallel.output, serial.output);
        EXPECT_EQ(parallel.index, serial.index);
        EXPECT_EQ(parallel.index, build_index(parallel.output));
        ASSERT_EQ(parallel.problems.size(), serial.problems.size());
        for (size_t i = 0; i < serial.problems.size(); ++i) {
            EXPECT_EQ(parallel.problems[i].line, serial.problems[i].line);
            EXPECT_EQ(problem_text(parallel.problems[i]), problem_text(serial.problems[i]));
        }
    }
    // Sorted by the viewer's key and searchable.
    const check_result c = check_dictionary(serial.output, '/', &serial.index);
    EXPECT_TRUE(c.searchable());
}

// Keys that agree on their first 8 bytes are ordered by the rest; equal
// ones keep their input order and are noted once, on the first.
TEST(Prepare, KeysLongerThanTheSortPrefixAreOrderedWhole) {
    const std::string input =
        "한글사전학\t1\n"  // 10 bytes: ties with the next two on 8
        "한글사전가\t2\n"
        "한글사전\t3\n"
        "한글사전학\t4\n"
        "한글사전가나\t5\n";
    prepare_options o;
    const prepare_result r = prepare_dictionary(input, o);
    const std::vector<std::string> want = {
        ks("한글사전") + "/3", ks("한글사전가") + "/2", ks("한글사전가나") + "/5", ks("한글사전학") + "/1",
        ks("한글사전학") + "/4"};
    EXPECT_EQ(lines_of(r.output), want);
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].line, 1);
    EXPECT_NE(problem_text(r.problems[0]).find("the same headword as line 4:"), std::string::npos);
}

// A text of 2 GiB or more would have offsets the index cannot hold: it is
// refused, with its size, without being kept in memory.  The input is one
// MiB of lines mapped again and again into 2.1 GiB of address space, so
// the test needs neither the disk nor the memory.
TEST(Prepare, RefusesATextOf2GiBOrMore) {
    const size_t block = 1 << 20;
    const size_t copies = 2150;  // 2150 MiB of input
    const int fd = memfd_create("kalmprep-words", 0);
    ASSERT_GE(fd, 0);
    std::string lines;
    while (lines.size() + 128 <= block) lines += "word\t" + std::string(121, 'd') + "\n";
    lines.resize(block, '\n');
    ASSERT_EQ(write(fd, lines.data(), block), ssize_t(block));
    char* base = static_cast<char*>(mmap(nullptr, block * copies, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    for (size_t i = 0; i < copies; ++i)
        ASSERT_NE(mmap(base + i * block, block, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0), MAP_FAILED);
    prepare_options o;
    prepared_dictionary d;
    prepare_word_list(reinterpret_cast<const unsigned char*>(base), block * copies, o, &d);
    EXPECT_EQ(d.status, REFUSED_TOO_BIG);
    // Each 127-byte line becomes 128 bytes ("word/" ... CR LF).
    const uint64_t lines_per_block = block / 127;
    EXPECT_EQ(d.text_size, copies * lines_per_block * 128);
    EXPECT_GE(d.text_size, uint64_t(MAX_TEXT_FILE_SIZE));
    EXPECT_TRUE(d.pieces.empty());
    munmap(base, block * copies);
    close(fd);
}
