// kalmprep: what it writes must be what the viewer searches correctly.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>

#include "dict/lookup.h"
#include "dict/settings.h"
#include "kalmprep/check.h"
#include "kalmprep/prepare.h"
#include "platform/platform.h"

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

void write_file(const char* path, const std::string& data) {
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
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
        "\xB0\xA1/first syllable",             // 가
        "\xBB\xE7\xC0\xFC/dictionary",          // 사전
        "\xA1\xD8/reference mark",              // ※
    };
    EXPECT_EQ(got, want);
}

TEST(Prepare, ReportsEveryLineItLeavesOutOrCannotWriteWhole) {
    const std::string long_headword(80, 'h');
    const std::string input =
        "ok/fine\n"
        "\xEB\x98\xA0/not in KS X 1001\n"      // 똠
        "a/b\tc\n"                              // TAB split: the separator stands in the headword
        + long_headword + "/lost definition\n"
        "ok/again\n"
        "\t/no headword\n";
    prepare_options o;
    const prepare_result r = prepare_dictionary(input, o);
    EXPECT_TRUE(has_problem(r.problems, 2, "U+B620", true));
    EXPECT_TRUE(has_problem(r.problems, 3, "separator", true));
    EXPECT_TRUE(has_problem(r.problems, 4, "headword of 80 bytes", false));
    EXPECT_TRUE(has_problem(r.problems, 5, "duplicate", false));
    EXPECT_TRUE(has_problem(r.problems, 6, "empty headword", true));
    EXPECT_EQ(r.left_out, 3);
    EXPECT_EQ(r.entries, 3);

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
TEST(Prepare, RefusesLinesTheViewerWouldSplitInsideTheHeadword) {
    prepare_options o;
    o.separator = 'a';                  // 가 is Johab 0x88 0x61, and 0x61 is 'a'
    const prepare_result r = prepare_dictionary("\xEA\xB0\x80\tsyllable\n", o);
    EXPECT_EQ(r.entries, 0);
    EXPECT_TRUE(has_problem(r.problems, 1, "split", true));
}

TEST(Check, FindsWhatBreaksTheSearch) {
    struct row { const char* name; std::string text; bool searchable; const char* words; };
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
// writes.
TEST(Prepare, EveryHeadwordIsFoundByTheViewer) {
    std::mt19937 rng(7);
    const char* pieces[] = {"\xEA\xB0\x80", "\xEB\x82\x98", "\xED\x95\x9C", "\xEA\xB8\x80",  // 가 나 한 글
                            "a", "Z", "m", " ", "\xE2\x80\xBB", "\xE5\xAD\xB8"};           // ※ 學
    std::string input;
    std::vector<std::string> words;
    for (int i = 0; i < 400; ++i) {
        std::string w;
        const int n = 1 + (int)(rng() % 5);
        for (int k = 0; k < n; ++k) w += pieces[rng() % 10];
        if (w.find_first_not_of(' ') == std::string::npos) w = "x";
        words.push_back(w);
        input += w + "\tdefinition " + std::to_string(i) + "\n";
    }
    prepare_options o;
    const prepare_result r = prepare_dictionary(input, o);
    ASSERT_EQ(r.left_out, 0);
    EXPECT_TRUE(check_dictionary(r.output, '/').searchable());

    mkdir("kalmor", 0755);
    write_file("kalmor/kalmor.txt", r.output);
    write_file("kalmor/kalmor.idx", build_index(r.output));
    reset_lookup();
    reset_settings();
    lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
    lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
    ASSERT_NE(lookup.text_file, PLAT_NO_FILE);
    ASSERT_NE(lookup.index_file, PLAT_NO_FILE);
    lookup.entry_count = (int32_t)(plat_seek_end(lookup.index_file) / 4);
    init_headword_cache();
    // Search each entry's headword as the line editor would hand it over:
    // Johab code, as typed.
    for (const std::string& line : lines_of(r.output)) {
        const std::string hw = line.substr(0, line.find('/'));
        char word[HEADWORD_SIZE];
        comparison_key((hw + "/").c_str(), word);
        EXPECT_EQ(find_entry(word), 0) << hw;
    }
    plat_close(lookup.text_file);
    plat_close(lookup.index_file);
}
