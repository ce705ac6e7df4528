// The entry reader, the headword cache and the binary search, over small
// dictionaries written into each test's own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "dict/lookup.h"
#include "dict/settings.h"
#include "hancodes/codes.h"
#include "platform/host_calls.h"
#include "platform/host_signals.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/host_call_counts.h"
#include "tests/support/temp_folder.h"

namespace {

class Lookup : public FolderTest {
protected:
    void SetUp() override {
        reset_lookup();
        reset_settings();
        plat_reset_faults();
        plat_reset_notices();
    }
    void TearDown() override {
        plat_reset_faults();
        close_files();
    }
    void close_files() {
        if (lookup.text_file != PLAT_NO_FILE) plat_close(lookup.text_file);
        if (lookup.index_file != PLAT_NO_FILE) plat_close(lookup.index_file);
        lookup.text_file = lookup.index_file = PLAT_NO_FILE;
    }
    // Opens a dictionary of the given text and index, as the viewer does.
    void open_files(const std::string& text, const std::string& index) {
        close_files();
        write_file("kalmor/kalmor.txt", text);
        write_file("kalmor/kalmor.idx", index);
        lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
        lookup.index_file = plat_open_read("a:\\KALMOR\\KALMOR.IDX");
        ASSERT_NE(lookup.text_file, PLAT_NO_FILE);
        ASSERT_NE(lookup.index_file, PLAT_NO_FILE);
        lookup.entry_count = (int32_t)(index.size() / 4);
        init_headword_cache();
        forget_top_probes();
    }
    void open_dict(const std::string& text, const std::vector<int64_t>& offsets) {
        open_files(text, index_bytes(offsets));
    }
    // One entry a line, each ended by CR LF.
    void open_lines(const std::vector<std::string>& lines) {
        const dictionary_files d = dictionary_of(lines);
        open_files(d.text, d.index);
    }
    std::string headword() const { return lookup.headword; }
    std::string definition() const { return lookup.definition; }
};

// ------------------------------------------------------------ split_line

TEST_F(Lookup, SplitLineCases) {
    const std::string x77(77, 'x'), x78(78, 'x'), x100(100, 'x');
    struct {
        const char* what;
        char separator;
        std::string line, headword, definition;
    } cases[] = {
        {"plain", '/', "a/b", "A", "b"},
        {"empty line", '/', "", "", ""},
        {"no separator", '/', "abc", "ABC", ""},
        {"nothing after the separator", '/', "abc/", "ABC", ""},
        {"starts with the separator", '/', "/def", "", "def"},
        {"only the first separator splits", '/', "a/b/c", "A", "b/c"},
        {"separator #", '#', "c/d#e", "C/D", "e"},
        {"spaces kept, definition not folded", '/', "  apple /Fruit ", "  APPLE ", "Fruit "},
        {"bytes 1-13 count for neither", '/', "a\x01"
                                              "b/c\x0B"
                                              "d",
         "AB", "cd"},
        {"Johab trail is not folded", '/', "\x88\x61"
                                           "a/x",
         "\x88\x61"
         "A",
         "x"},
        // 앞 is Johab 0xB47C and 가 0x8861: the trail byte of a code is
        // never the separator, and neither is a lead byte.
        {"separator | as the trail of 앞", '|', "\xB4\x7C|front", "\xB4\x7C", "front"},
        {"separator a as the trail of 가", 'a', "\x88\x61"
                                                "adef",
         "\x88\x61", "def"},
        {"a lead byte is no separator", '\x88', "\x88\x61"
                                                "b",
         "\x88\x61"
         "B",
         ""},
        {"77-byte headword keeps its definition", '/', x77 + "/def", std::string(77, 'X'), "def"},
        {"78-byte headword loses it", '/', x78 + "/def", std::string(78, 'X'), ""},
        {"headword cut at 79 bytes", '/', x100 + "/def", std::string(79, 'X'), ""},
        {"79 bytes, then the separator", '/', x78 + "x/def", std::string(79, 'X'), ""},
        {"a code cut at byte 79 keeps its lead", '/', x78 + "\x88\x61/def", std::string(78, 'X') + "\x88", ""},
    };
    for (const auto& c : cases) {
        settings.separator = (unsigned char)c.separator;
        char hw[HEADWORD_SIZE], def[DEFINITION_SIZE];
        memset(hw, '?', sizeof hw);
        memset(def, '?', sizeof def);
        split_line(hw, def, c.line.c_str());
        EXPECT_EQ(hex(hw), hex(c.headword)) << c.what;
        EXPECT_EQ(hex(def), hex(c.definition)) << c.what;
    }
}

// ----------------------------------------------------------- trim_spaces

TEST_F(Lookup, TrimSpacesCases) {
    const char* cases[][2] = {
        {"   ", ""},
        {"", ""},
        {"a", "a"},
        {"  a b  ", "a b"},
        {" a", "a"},
        {"a ", "a"},
        {"\ta\t", "\ta\t"},
    };
    for (const auto& c : cases) {
        char buf[16];
        strcpy(buf, c[0]);
        trim_spaces(buf);
        EXPECT_STREQ(buf, c[1]) << '"' << c[0] << '"';
    }
}

// ------------------------------------------------------------ read_entry

TEST_F(Lookup, ReadEntryConvertsSplitsAndDropsControlBytes) {
    // Entry 1 has no CR: it ends at the end of the file.  Entry 2 points at
    // a TAB, which is dropped like the other bytes 0-12.
    const std::string text = "\xB0\xA1 \xCA\xA1/\xA1\xA1x\tz\x01\r\n"
                             "\t"
                             "kiwi/fruit\r\n"
                             "last/no cr";
    open_dict(text, {0, (int32_t)text.find("\tkiwi"), (int32_t)text.find("last")});
    read_entry(0);
    EXPECT_EQ(hex(headword()), hex("\x88\x61 \x88\x61"));
    EXPECT_EQ(hex(definition()), hex("\xD9\x31xz"));
    EXPECT_EQ(hex(lookup.line_buffer), hex("\x88\x61 \x88\x61/\xD9\x31xz"));
    read_entry(1);
    EXPECT_EQ(headword(), "KIWI");
    EXPECT_EQ(definition(), "fruit");
    read_entry(2);
    EXPECT_EQ(headword(), "LAST");
    EXPECT_EQ(definition(), "no cr");
}

TEST_F(Lookup, ReadEntryKeepsSpacesAndLeavesNothingOfTheLineBefore) {
    open_lines({"  apple /fruit", "melon"});
    read_entry(0);
    EXPECT_EQ(headword(), "  APPLE ");
    EXPECT_EQ(definition(), "fruit");
    read_entry(1);
    EXPECT_EQ(headword(), "MELON");
    EXPECT_EQ(definition(), "");
}

// A line keeps at most 2,999 bytes (dropped bytes do not count), cut
// between two characters: a lead byte whose trail lies past the cut goes
// with it.  A lone lead that ends the line itself is not cut and stays.
TEST_F(Lookup, LongLinesAreCutBetweenCharacters) {
    std::string ga1498, ga1700;
    for (int i = 0; i < 1498; ++i) ga1498 += "\xB0\xA1";
    for (int i = 0; i < 1700; ++i) ga1700 += "\xB0\xA1";
    std::string johab_ga1498;
    for (int i = 0; i < 1498; ++i) johab_ga1498 += "\x88\x61";
    struct {
        const char* what;
        std::string line, headword, definition;
    } cases[] = {
        {"the 2,999th byte a lead: it goes", std::string(1000, '\t') + "h/" + ga1700, "H", johab_ga1498},
        {"the same as the 3,000th byte of the file", "\th/" + ga1700, "H", johab_ga1498},
        {"the 2,999th byte a trail: all kept", "hh/" + ga1700, "HH", johab_ga1498},
        {"a lone lead that ends the line", "h/" + ga1498 + "\xB0", "H", johab_ga1498 + "\xB0"},
        {"a lone lead, then only dropped bytes", "h/" + ga1498 + "\xB0\t\t", "H", johab_ga1498 + "\xB0"},
        {"ASCII", "h/" + std::string(3500, 'x'), "H", std::string(2997, 'x')},
    };
    for (const auto& c : cases) {
        open_lines({c.line, "next/x"});
        read_entry(0);
        EXPECT_EQ(strlen(lookup.line_buffer), c.headword.size() + 1 + c.definition.size()) << c.what;
        EXPECT_EQ(headword(), c.headword) << c.what;
        EXPECT_EQ(hex(definition()), hex(c.definition)) << c.what;
        read_entry(1);
        EXPECT_EQ(definition(), "x") << c.what;
    }
}

TEST_F(Lookup, BadOffsetsReadAsAnEmptyLine) {
    // Long enough that reading entry 0 leaves the file position inside
    // another line: a refused seek must not read from there.
    std::string text = "a/1\r\n";
    for (int i = 0; i < 1000; ++i) text += "b/2\r\n";
    const int32_t size = (int32_t)text.size();
    // Entries 1-5 are bad offsets; entry 6 lies past the end of the index.
    open_dict(text, {0, -1, INT32_MIN, size, size + 100, INT32_MAX});
    const int32_t bad[] = {1, 2, 3, 4, 5, 6};
    for (int32_t n : bad) {
        read_entry(0);
        ASSERT_EQ(headword(), "A");
        read_entry(n);
        EXPECT_EQ(hex(lookup.line_buffer), "") << "entry " << n;
        EXPECT_EQ(headword(), "") << "entry " << n;
        EXPECT_EQ(definition(), "") << "entry " << n;
    }
}

// An index that belongs to another text: an entry whose offset is no line
// start of this text (a kept byte right before it) or lies past its end
// reads as an empty line, in read_entry, Up and Down and the search's
// probes alike, so a piece of a line is never taken for a headword.
// Offsets after a line break and its dropped bytes stay good ones.
TEST_F(Lookup, AnIndexOfAnotherTextReadsItsUnfitEntriesAsEmpty) {
    const std::string text = "apricot/fruit\r\n\t\x01"
                             "blueberry/x\r\ncherry/3\r\n";
    // 0 and 17 start lines (17 after dropped bytes); 9 is "ruit", 21 "berry/x", 27 "x"; 99 is past the end.
    open_dict(text, {0, 9, 17, 21, 27, 30, 99});
    const std::vector<std::string> heads = {"APRICOT", "", "BLUEBERRY", "", "", "CHERRY", ""};
    for (int32_t n = 0; n < int32_t(heads.size()); ++n) {
        read_entry(n);
        EXPECT_EQ(headword(), heads[n]) << "entry " << n;
        if (heads[n].empty()) {
            EXPECT_EQ(definition(), "") << "entry " << n;
        }
    }
    for (const char* piece : {"ruit", "berry", ""}) {
        SCOPED_TRACE(piece);
        init_headword_cache();
        char word[HEADWORD_SIZE];
        snprintf(word, sizeof word, "%s", piece);
        const int16_t result = find_entry(word);
        EXPECT_TRUE(result != 0 || headword().empty()) << headword();  // "found" only the empty word as an empty entry
        for (const headword_cache_slot& slot : lookup.headword_cache)
            if (slot.entry >= 0) {
                EXPECT_EQ(slot.headword, heads[slot.entry]) << "entry " << slot.entry;
            }
    }
}

// ----------------------------------------------------- fetch_headword

TEST_F(Lookup, CacheHitsReadNoDictionaryByte) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) lines.push_back("w" + std::to_string(1000 + i) + "/d" + std::to_string(i));
    open_lines(lines);
    fetch_headword(7);
    EXPECT_EQ(headword(), "W1007");
    EXPECT_EQ(definition(), "d7");
    read_entry(8);
    // From here every read of either file fails (reads as ended).
    plat_fail_read_after(1);
    fetch_headword(7);
    EXPECT_EQ(headword(), "W1007");
    EXPECT_EQ(definition(), "d8") << "a hit changes only the headword";
    fetch_headword(9);
    EXPECT_EQ(headword(), "") << "a miss reads the files";
}

TEST_F(Lookup, EntriesOfOneSlotEvictEachOther) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) lines.push_back("w" + std::to_string(1000 + i));
    open_lines(lines);
    fetch_headword(5);
    fetch_headword(105);
    EXPECT_EQ(headword(), "W1105");
    EXPECT_EQ(lookup.headword_cache[5].entry, 105);
    plat_fail_read_after(1);
    fetch_headword(5);
    EXPECT_EQ(headword(), "") << "entry 5 was evicted by 105";
    EXPECT_EQ(lookup.headword_cache[5].entry, 5);
}

// ------------------------------------------------------------ find_entry

TEST_F(Lookup, FindEntryFoundAndNearest) {
    open_lines({"apple/1", "banana/2", "  cherry  /3", "grape/4", "kiwi/5", "melon/6", "\xB0\xA1/ga"});
    struct {
        const char* word;
        int result, entry;
        const char* headword;
    } cases[] = {
        {"apple", 0, 0, "APPLE"},
        {"BaNaNa", 0, 1, "BANANA"},
        {"cherry", 0, 2, "CHERRY"},  // spaces of the line do not count
        {"grape", 0, 3, "GRAPE"},
        {"kiwi", 0, 4, "KIWI"},
        {"melon", 0, 5, "MELON"},
        {"\x88\x61", 0, 6, "\x88\x61"},   // Hangul sorts after ASCII
        {"aaa", -1, 0, "APPLE"},          // before all
        {"app", -1, 0, "APPLE"},          // a prefix comes first
        {"\xD3\xA9", -1, 6, "\x88\x61"},  // after all
        {"fig", -1, 2, "CHERRY"},         // between: the last probe
        {"lemon", -1, 4, "KIWI"},
    };
    for (const auto& c : cases) {
        char word[HEADWORD_SIZE];
        strcpy(word, c.word);
        EXPECT_EQ(find_entry(word), c.result) << c.word;
        EXPECT_EQ(lookup.current_entry, c.entry) << c.word;
        EXPECT_EQ(hex(headword()), hex(c.headword)) << c.word;
        // Whatever the probes did, definition belongs to the entry left.
        char expect_def[8];
        read_entry(c.entry);
        strcpy(expect_def, lookup.definition);
        find_entry(word);
        EXPECT_EQ(definition(), expect_def) << c.word;
    }
}

TEST_F(Lookup, FindEntryFindsHanjaByItsReading) {
    open_lines({"a/1", "\xCA\xA1/jia", "\xB0\xA2/gak"});  // 佳 reads 가, before 각
    char word[] = "\x88\x61";
    EXPECT_EQ(find_entry(word), 0);
    EXPECT_EQ(lookup.current_entry, 1);
    EXPECT_EQ(definition(), "jia");
}

TEST_F(Lookup, FindEntryWithOneEntryProbesItOnce) {
    open_lines({"only/1"});
    char word[] = "zebra";
    EXPECT_EQ(find_entry(word), -1);
    EXPECT_EQ(lookup.current_entry, 0);
    EXPECT_EQ(headword(), "ONLY");
    EXPECT_STREQ(word, "ZEBRA");
    for (int s = 1; s < HEADWORD_CACHE_SLOTS; ++s) EXPECT_EQ(lookup.headword_cache[s].entry, -1);
}

TEST_F(Lookup, FindEntryWithNoEntriesReadsNothing) {
    open_dict("a/1\r\n", {});
    lookup.current_entry = 42;
    strcpy(lookup.headword, "KEEP");
    strcpy(lookup.definition, "keep");
    plat_fail_read_after(1);  // a read would show as an emptied buffer
    char word[] = "abc";
    EXPECT_EQ(find_entry(word), -1);
    EXPECT_EQ(lookup.current_entry, 42);
    EXPECT_EQ(headword(), "KEEP");
    EXPECT_EQ(definition(), "keep");
    EXPECT_STREQ(word, "ABC");
}

TEST_F(Lookup, RepeatedSearchReadsOnlyTheFinalEntry) {
    std::vector<std::string> lines;
    for (int i = 0; i < 99; ++i) lines.push_back("w" + std::to_string(1000 + i) + "/d");
    open_lines(lines);
    char word[16];
    strcpy(word, "w1060");
    ASSERT_EQ(find_entry(word), 0);
    ASSERT_EQ(lookup.current_entry, 60);
    // Every probe of the second search is a hit; only the final read_entry
    // goes to the files, and it now finds them ended.
    plat_fail_read_after(1);
    strcpy(word, "w1060");
    EXPECT_EQ(find_entry(word), 0);
    EXPECT_EQ(lookup.current_entry, 60);
    EXPECT_EQ(headword(), "");
}

TEST_F(Lookup, BisectionStaysInRangeForTheLargestCount) {
    // Entries past the end of this short index read as empty lines, so a
    // word greater than every headword drives the search to the top of a
    // count near INT32_MAX, where lo + hi would overflow.
    open_lines({"a/1"});
    lookup.entry_count = INT32_MAX;
    char word[] = "b";
    EXPECT_EQ(find_entry(word), -1);
    EXPECT_EQ(lookup.current_entry, INT32_MAX - 1);
    EXPECT_EQ(headword(), "");
}

// 300 lines of the bytes that make reading a headword awkward (see below),
// from a seed; open_lines ends each with CR LF.
const std::string awkward_bytes("\x00\x01\x09\x0A\x0C\x0E /1aZ\x7F\x80\xA0\xA1\xA2\xB0\xC9\xCA\xD9\xFD\xFE\xFF\x41\x61", 25);
// Lines of only the bytes that most dictionaries are made of: no byte
// 0-13, 0x80 or 0xFF, yet unconverted codes, hanja, symbols and ASCII that
// a converted trail byte equals.
const std::string plain_bytes("\x0E\x1F /1aAzZ\x7F\x81\xA0\xA1\xA2\xB0\xC8\xC9\xCA\xD9\xFD\xFE\x41\x61\x88");

std::vector<std::string> awkward_lines(unsigned seed, const std::string& bytes = awkward_bytes) {
    auto next = [&seed]() { return (seed = seed * 1103515245 + 12345) >> 16; };
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        std::string line;
        const int len = (next() % 4 == 0) ? 70 + next() % 40 : 1 + next() % 12;
        for (int k = 0; k < len; ++k) line += bytes[next() % bytes.size()];
        if (next() % 3 == 0) line += "/tail";
        lines.push_back(line);
    }
    return lines;
}

// The headword find_entry compares for a line of awkward_lines.
std::string line_key(const std::string& line) {
    std::string kept;
    for (char c : line)
        if ((unsigned char)c > 13) kept += c;
    char k[HEADWORD_SIZE];
    comparison_key(kept.c_str(), k);
    return std::string(k);
}

// Sorted by key, so that a search for every key reaches every line.
void sort_by_key(std::vector<std::string>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& x, const std::string& y) {
        return compare_keys(line_key(x).c_str(), line_key(y).c_str()) < 0;
    });
}

// The search orders by the converted code, not by the stored one; where
// the two disagree a search in KS order would go the wrong way: a hanja
// (KS after every Hangul syllable) sorts as its reading, a symbol (KS
// before them) after them, and the letters' case and the spaces at the
// ends do not count.  The lines are in the order of their converted keys.
TEST_F(Lookup, FindsEveryEntryWhereKsOrderDisagrees) {
    const std::vector<std::string> lines = {
        "ABC  /1",             // ABC
        "abd/2",               // ABD
        "\xB0\xA1/3",          // 가 0x8861
        "\xCA\xA1\xB0\xA1/4",  // 佳가, read 가가 0x8861 0x8861: KS after 각
        "\xB0\xA2/5",          // 각 0x8862
        "\xC8\xFE/6",          // 힝 0xD3B7
        "\xA1\xDA/7",          // a symbol, 0xD9..: KS before every syllable
    };
    open_lines(lines);
    const std::string symbol = line_key(lines.back());
    ASSERT_GE((unsigned char)symbol[0], 0xD9);
    const std::string words[] = {"abc", "ABD", "\x88\x61", "\x88\x61\x88\x61", "\x88\x62", "\xD3\xB7", symbol};
    for (size_t i = 0; i < lines.size(); ++i) {
        char word[HEADWORD_SIZE];
        strcpy(word, words[i].c_str());
        init_headword_cache();
        EXPECT_EQ(find_entry(word), 0) << i;
        EXPECT_EQ(lookup.current_entry, (int32_t)i) << i;
        EXPECT_EQ(definition(), std::to_string(i + 1)) << i;
    }
}

// read_entry leaves in line_buffer the kept bytes of the line converted, and
// in headword and definition exactly what split_line makes of them, over
// lines of awkward bytes and separators that converted bytes, leads and
// trails equal.
TEST_F(Lookup, ReadEntryIsTheSplitOfTheConvertedLine) {
    const std::vector<std::string> lines = awkward_lines(31);
    open_lines(lines);
    const unsigned char separators[] = {'/', '1', 'a', 'A', 0x88, 0xA1, 0xFF};
    for (unsigned char separator : separators) {
        settings.separator = separator;
        for (size_t n = 0; n < lines.size(); ++n) {
            // The line as the entry reader keeps it: up to the CR.
            std::string kept;
            for (char c : lines[n]) {
                if (c == '\r') break;
                if ((unsigned char)c > 13) kept += c;
            }
            std::vector<char> converted(kept.begin(), kept.end());
            converted.push_back(0);
            string_ks_to_johab(converted.data());
            char hw[HEADWORD_SIZE], def[DEFINITION_SIZE];
            split_line(hw, def, converted.data());
            read_entry((int32_t)n);
            const std::string where = "separator " + std::to_string(separator) + ", line " + hex(lines[n]);
            ASSERT_EQ(hex(lookup.line_buffer), hex(converted.data())) << where;
            EXPECT_EQ(hex(headword()), hex(hw)) << where;
            EXPECT_EQ(hex(definition()), hex(def)) << where;
        }
    }
}

// The probes of the search fill the cache from the start of each line only;
// what they store must be exactly the headword read_entry makes, whatever
// the line holds: control bytes between a lead and its trail, a separator
// that only a converted byte matches, codes without a table entry, a lone
// lead at the end, headwords cut at 79 bytes; and, over lines of only
// plain bytes, a separator that a converted lead or trail byte equals.
TEST_F(Lookup, SearchProbesCacheWhatReadEntryReads) {
    struct {
        std::vector<std::string> lines;
        std::vector<unsigned char> separators;
    } sets[] = {{awkward_lines(99), {'/', '1', 'a'}}, {awkward_lines(5, plain_bytes), {'/', 'a', 'A', 0x88, 0xA1, 0xD9}}};
    for (auto& set : sets)
        for (unsigned char separator : set.separators) {
            std::vector<std::string>& lines = set.lines;
            settings.separator = separator;
            sort_by_key(lines);
            open_lines(lines);
            std::vector<bool> checked(lines.size());
            for (const std::string& line : lines) {
                char word[HEADWORD_SIZE];
                strcpy(word, line_key(line).c_str());
                find_entry(word);
                for (const headword_cache_slot& slot : lookup.headword_cache) {
                    if (slot.entry < 0 || checked[slot.entry]) continue;
                    const std::string cached(slot.headword);
                    read_entry(slot.entry);
                    EXPECT_EQ(hex(cached), hex(headword())) << "separator " << separator << ", entry " << slot.entry;
                    checked[slot.entry] = true;
                }
            }
            EXPECT_GT(std::count(checked.begin(), checked.end(), true), 200);
        }
}

// A last line that the end of the file ends, plain or with a lead byte
// left without its trail: the probe's headword is read_entry's.
TEST_F(Lookup, ProbeOfALineTheFileEnds) {
    for (const std::string last : {"zz", "zz\xB0\xA1", "zz\xB0", "zz\xB0\xA1\xB0"}) {
        const std::string text = "aa/1\r\n" + last;
        open_dict(text, {0, 6});
        read_entry(1);
        const std::string expect = headword();
        char word[HEADWORD_SIZE];
        strcpy(word, expect.c_str());
        init_headword_cache();
        EXPECT_EQ(find_entry(word), 0) << hex(last);
        EXPECT_EQ(hex(lookup.headword_cache[1].headword), hex(expect)) << hex(last);
    }
}

// A separator byte inside a code splits nothing, for the search's probes
// as for the entry reader: 앞 (KS 0xBED5, Johab 0xB47C) holds "|", 가
// (KS 0xB0A1, Johab 0x8861) holds "a".  Typed, each finds its entry.
TEST_F(Lookup, SeparatorInsideACodeSplitsNothing) {
    struct {
        char separator;
        std::vector<std::string> lines;  // KS, in sort order
        const char *word, *definition;   // Johab word, the definition it finds
    } cases[] = {
        {'|', {"apple|fruit", "\xBE\xD5|front", "\xBE\xD5\xB0\xA1|?"}, "\xB4\x7C", "front"},
        {'a', {"bad", "\xB0\xA1"
                      "adef"},
         "\x88\x61",
         "def"},
    };
    for (const auto& c : cases) {
        settings.separator = (unsigned char)c.separator;
        open_lines(c.lines);
        for (bool through_calls : {false, true}) {
            init_headword_cache();
            char word[HEADWORD_SIZE];
            strcpy(word, c.word);
            if (through_calls) plat_fail_read_after(LONG_MAX);
            EXPECT_EQ(find_entry(word), 0) << c.separator << through_calls;
            plat_reset_faults();
            EXPECT_EQ(hex(headword()), hex(c.word)) << c.separator << through_calls;
            EXPECT_EQ(definition(), c.definition) << c.separator << through_calls;
        }
    }
}

// The probes take the files' bytes straight from memory when they can and
// go through the file calls when they cannot (here: while a read limit is
// armed, one too large to be reached).  Both ways must find the same
// entries and leave the same cache and buffers, words found or not.
TEST_F(Lookup, ProbesFromMemoryAndThroughFileCallsAgree) {
    std::vector<std::string> lines = awkward_lines(7);
    for (char separator : {'/', '1', 'a'}) {
        settings.separator = (unsigned char)separator;
        sort_by_key(lines);
        open_lines(lines);
        struct outcome {
            int result;
            int32_t entry;
            std::string headword, definition, cache;
        };
        auto search = [](const std::string& w, bool through_calls) {
            char word[HEADWORD_SIZE + 2];
            snprintf(word, sizeof word, "%s", w.c_str());
            if (through_calls) plat_fail_read_after(LONG_MAX);
            outcome o;
            o.result = find_entry(word);
            plat_reset_faults();
            o.entry = lookup.current_entry;
            o.headword = lookup.headword;
            o.definition = lookup.definition;
            for (const headword_cache_slot& slot : lookup.headword_cache)
                o.cache += std::to_string(slot.entry) + ":" + hex(slot.headword) + ";";
            return o;
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string k = line_key(lines[i]);
            for (const std::string& w : {k, k + "!", k.substr(0, k.size() / 2), std::string(" ") + k + " "}) {
                init_headword_cache();
                const outcome memory = search(w, false);
                init_headword_cache();
                const outcome calls = search(w, true);
                const std::string where = "separator " + std::string(1, separator) + ", word " + hex(w);
                EXPECT_EQ(memory.result, calls.result) << where;
                EXPECT_EQ(memory.entry, calls.entry) << where;
                EXPECT_EQ(hex(memory.headword), hex(calls.headword)) << where;
                EXPECT_EQ(hex(memory.definition), hex(calls.definition)) << where;
                EXPECT_EQ(memory.cache, calls.cache) << where;
            }
        }
    }
}

// --------------------------------------------- comparison key and order

TEST_F(Lookup, CompareKeysIsUnsignedBytewise) {
    struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"A", "B", -1},
        {"AB", "A", 1},
        {"A", "AB", -1},
        {"", "", 0},
        {"", "A", -1},
        {"\x88\x61", "Z", 1},
        {"Z", "\x88\x61", -1},
        {"\x88\x61", "\x88\x62", -1},
        {"\xD9\x31", "\x88\x61", 1},
    };
    for (const auto& c : cases) {
        const int r = compare_keys(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << hex(c.a) << "vs " << hex(c.b);
    }
}

// A dictionary sorted by comparison_key and compare_keys is one find_entry
// searches correctly: every headword is found at an entry with that key.
TEST_F(Lookup, ComparisonKeyOrdersADictionaryTheSearchCanUse) {
    const char* pieces[] = {"a", "B", "z", "  ", "[", "`", "\xB0\xA1", "\xB0\xA2", "\xC8\xFE", "\xCA\xA1",
                            "\xFD\xFE", "\xA1\xA1", "\xA4\xA1", "0", "\xB3\xAA"};
    std::vector<std::string> lines;
    unsigned seed = 12345;
    for (int i = 0; i < 600; ++i) {
        std::string head;
        const int len = 1 + (int)((seed = seed * 1103515245 + 12345) >> 16) % 5;
        for (int k = 0; k < len; ++k) head += pieces[((seed = seed * 1103515245 + 12345) >> 16) % 15];
        lines.push_back(head + "/def " + std::to_string(i));
    }
    auto key = [](const std::string& line) {
        char k[HEADWORD_SIZE];
        comparison_key(line.c_str(), k);
        return std::string(k);
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string& x, const std::string& y) {
        return compare_keys(key(x).c_str(), key(y).c_str()) < 0;
    });
    open_lines(lines);
    strcpy(lookup.headword, "untouched");
    const std::string before = lookup.headword;
    key(lines[0]);
    EXPECT_EQ(headword(), before) << "comparison_key leaves the lookup record alone";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string k = key(lines[i]);
        char word[HEADWORD_SIZE];
        strcpy(word, k.c_str());
        ASSERT_EQ(find_entry(word), 0) << "entry " << i << ": " << hex(k);
        EXPECT_EQ(hex(headword()), hex(k)) << "entry " << i;
        EXPECT_EQ(key(lines[lookup.current_entry]), k);
    }
}

// ------------------------------------- opening, closing and stepping

// A missing text file is found before the index is tried; a missing index
// leaves the text file open for close_dictionary; both open count the
// entries and empty the cache.
TEST_F(Lookup, OpenDictionaryReportsTheFirstFileMissing) {
    EXPECT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_NO_TEXT);
    EXPECT_EQ(lookup.text_file, PLAT_NO_FILE);
    EXPECT_EQ(lookup.index_file, PLAT_NO_FILE);

    write_file("kalmor/kalmor.txt", "a/1\r\nb/2\r\n");
    EXPECT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_NO_INDEX);
    EXPECT_NE(lookup.text_file, PLAT_NO_FILE);
    EXPECT_EQ(lookup.index_file, PLAT_NO_FILE);
    close_dictionary();
    EXPECT_EQ(lookup.text_file, PLAT_NO_FILE);

    write_file("kalmor/kalmor.idx", index_bytes({0, 5}));
    lookup.headword_cache[7].entry = 7;
    strcpy(lookup.definition, "old");
    EXPECT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_OPEN);
    EXPECT_EQ(lookup.entry_count, 2);
    EXPECT_EQ(lookup.headword_cache[7].entry, -1);
    EXPECT_EQ(definition(), "");
    close_dictionary();
    EXPECT_EQ(lookup.text_file, PLAT_NO_FILE);
    EXPECT_EQ(lookup.index_file, PLAT_NO_FILE);
}

// The dictionary of the tests of the check of the files: 1000 entries.
dictionary_files thousand_entries() {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; i++) lines.push_back("w" + std::to_string(10000 + i) + "/d");
    return dictionary_of(lines);
}

// The headwords of the first probes outlast an emptied cache, but never
// what they were made from: a search under another separator, and one over
// files written again with as many entries, make them again.
TEST_F(Lookup, KeptFirstProbesFollowTheSeparatorAndTheFiles) {
    const dictionary_files before = dictionary_of({"a#b/c"});
    write_file("kalmor/kalmor.txt", before.text);
    write_file("kalmor/kalmor.idx", before.index);
    ASSERT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_OPEN);
    char word[HEADWORD_SIZE] = "a#b";
    EXPECT_EQ(find_entry(word), 0);
    EXPECT_EQ(definition(), "c");
    init_headword_cache();
    settings.separator = '#';
    std::strcpy(word, "a");
    EXPECT_EQ(find_entry(word), 0);
    EXPECT_EQ(headword(), "A");
    EXPECT_EQ(definition(), "b/c");
    const dictionary_files after = dictionary_of({"zz#1"});
    write_file("kalmor/kalmor.txt", after.text);
    write_file("kalmor/kalmor.idx", after.index);
    std::strcpy(word, "zz");
    EXPECT_EQ(find_entry(word), 0);
    EXPECT_EQ(headword(), "ZZ");
    EXPECT_EQ(definition(), "1");
}

// A look-up asks the host about the files once, not for each probe, and
// only after the host said one may have changed: the first look-up after
// they were opened sets up their notices and stats each; while nothing
// changes, a look-up then makes no host call.  A change made on the
// look-up's own thread right before it is taken by it.
TEST_F(Lookup, ALookUpAsksAboutTheFilesOnlyAfterANoticeAndAChangeIsTakenAsItIsNow) {
    const dictionary_files d = thousand_entries();
    write_file("kalmor/kalmor.txt", d.text);
    write_file("kalmor/kalmor.idx", d.index);
    ASSERT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_OPEN);
    char word[HEADWORD_SIZE] = "w10777";
    {
        host_call_counts calls;
        EXPECT_EQ(find_entry(word), 0);
        EXPECT_EQ(calls.of("stat"), 2) << calls.list();
    }
    {
        host_call_counts calls;
        std::strcpy(word, "w10777");
        EXPECT_EQ(find_entry(word), 0);
        EXPECT_EQ(next_entry(), 1);
        EXPECT_EQ(previous_entry(), 1);
        EXPECT_EQ(follow_file_changes(), 0);
        EXPECT_EQ(calls.total(), 0) << calls.list();
    }
    // Written again in place with fewer entries: counted again, the cache
    // emptied, and the entry stayed on kept inside them.
    const dictionary_files fewer = dictionary_of({"a/1", "b/2"});
    write_file("kalmor/kalmor.txt", fewer.text);
    write_file("kalmor/kalmor.idx", fewer.index);
    {
        host_call_counts calls;
        EXPECT_EQ(next_entry(), 0);
        EXPECT_GE(calls.of("stat"), 1) << calls.list();
    }
    EXPECT_EQ(lookup.entry_count, 2);
    EXPECT_EQ(lookup.current_entry, 1);
    EXPECT_EQ(headword(), "B");
    for (const headword_cache_slot& slot : lookup.headword_cache) EXPECT_EQ(slot.entry, -1);
    // The files opened again are watched again: one look-up stats them,
    // the next makes no host call, and a change after it is taken.
    EXPECT_EQ(next_entry(), 0);
    {
        host_call_counts calls;
        EXPECT_EQ(previous_entry(), 1);
        EXPECT_EQ(calls.total(), 0) << calls.list();
    }
    // Gone: no entries and nothing of the old ones, and looked for at
    // every look-up; back: read again.
    std::remove("kalmor/kalmor.idx");
    std::strcpy(word, "b");
    EXPECT_EQ(find_entry(word), -1);
    EXPECT_EQ(lookup.entry_count, 0);
    EXPECT_EQ(headword(), "");
    EXPECT_EQ(definition(), "");
    {
        host_call_counts calls;
        std::strcpy(word, "b");
        EXPECT_EQ(find_entry(word), -1);
        EXPECT_GE(calls.of("open"), 1) << calls.list();
    }
    write_file("kalmor/kalmor.idx", fewer.index);
    std::strcpy(word, "b");
    EXPECT_EQ(find_entry(word), 0);
    EXPECT_EQ(definition(), "2");
    close_dictionary();
}

// Where the host's notices cannot be had or trusted, every look-up stats
// both files, as when there were none, and a change is taken.
int no_inotify(int) {
    errno = EMFILE;
    return -1;
}
int no_watch(int, const char*, uint32_t) {
    errno = ENOSPC;
    return -1;
}
int on_nfs(int fd, struct statfs* st) {
    const int r = host_calls_default.fstatfs(fd, st);
    st->f_type = 0x6969;
    return r;
}

// The notice signal's disposition before a test gave it a handler of its
// own, to be put back.
struct sigaction notice_disposition;
bool notice_disposition_saved = false;
void foreign_handler(int) {}
void take_the_notice_signal() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = foreign_handler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(plat_notice_signal(), &sa, &notice_disposition), 0);
    notice_disposition_saved = true;
}

struct untrusted_case {
    const char* name;
    void (*arm)();
};

void PrintTo(const untrusted_case& c, std::ostream* os) { *os << c.name; }

class UntrustedNotices : public Lookup, public ::testing::WithParamInterface<untrusted_case> {
protected:
    void TearDown() override {
        reset_host_calls();
        if (notice_disposition_saved) sigaction(plat_notice_signal(), &notice_disposition, nullptr);
        notice_disposition_saved = false;
        Lookup::TearDown();
    }
};

TEST_P(UntrustedNotices, EveryLookUpStatsBothFilesAndAChangeIsTaken) {
    GetParam().arm();
    const dictionary_files d = thousand_entries();
    write_file("kalmor/kalmor.txt", d.text);
    write_file("kalmor/kalmor.idx", d.index);
    ASSERT_EQ(open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx"), DICTIONARY_OPEN);
    char word[HEADWORD_SIZE] = "w10777";
    EXPECT_EQ(find_entry(word), 0);
    {
        host_call_counts calls;
        std::strcpy(word, "w10777");
        EXPECT_EQ(find_entry(word), 0);
        EXPECT_EQ(calls.of("stat"), 2) << calls.list();
        EXPECT_EQ(next_entry(), 1);
        EXPECT_EQ(calls.of("stat"), 4) << calls.list();
        EXPECT_EQ(calls.total(), 4) << calls.list();
    }
    const dictionary_files fewer = dictionary_of({"a/1", "b/2"});
    write_file("kalmor/kalmor.txt", fewer.text);
    write_file("kalmor/kalmor.idx", fewer.index);
    EXPECT_EQ(next_entry(), 0);
    EXPECT_EQ(lookup.entry_count, 2);
    EXPECT_EQ(headword(), "B");
    {
        host_call_counts calls;
        EXPECT_EQ(previous_entry(), 1);
        EXPECT_EQ(calls.of("stat"), 2) << calls.list();
    }
    close_dictionary();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, UntrustedNotices,
    ::testing::Values(untrusted_case{"no_inotify", [] { host_calls.inotify_init1 = no_inotify; }},
                      untrusted_case{"no_watch", [] { host_calls.inotify_add_watch = no_watch; }},
                      untrusted_case{"network_file_system", [] { host_calls.fstatfs = on_nfs; }},
                      untrusted_case{"signal_taken", take_the_notice_signal}),
    [](const ::testing::TestParamInfo<untrusted_case>& i) { return std::string(i.param.name); });

// The steps stop at the first and the last entry and read what they reach.
TEST_F(Lookup, StepsStopAtBothEnds) {
    open_lines({"a/1", "b/2", "c/3"});
    lookup.current_entry = 0;
    strcpy(lookup.headword, "untouched");
    EXPECT_EQ(previous_entry(), 0);
    EXPECT_EQ(lookup.current_entry, 0);
    EXPECT_EQ(headword(), "untouched");
    EXPECT_EQ(next_entry(), 1);
    EXPECT_EQ(next_entry(), 1);
    EXPECT_EQ(lookup.current_entry, 2);
    EXPECT_EQ(definition(), "3");
    EXPECT_EQ(next_entry(), 0);
    EXPECT_EQ(lookup.current_entry, 2);
    EXPECT_EQ(previous_entry(), 1);
    EXPECT_EQ(headword(), "B");
    EXPECT_EQ(definition(), "2");
}

}  // namespace

// ------------------------------------------------------- count_entries

namespace {

struct count_case {
    const char* name;
    std::string text;
    std::string index;  // raw bytes
    int32_t entries;
};

void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class CountEntries : public Lookup, public ::testing::WithParamInterface<count_case> {};

TEST_P(CountEntries, SizeOverFourLessAnEntryOfNothingAtTheEnd) {
    const count_case& c = GetParam();
    write_file("kalmor/kalmor.txt", c.text);
    write_file("kalmor/kalmor.idx", c.index);
    lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
    lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
    ASSERT_NE(lookup.text_file, PLAT_NO_FILE);
    ASSERT_NE(lookup.index_file, PLAT_NO_FILE);
    EXPECT_EQ(count_entries(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountEntries,
    ::testing::Values(
        count_case{"empty", "a/b\r\n", "", 0},
        count_case{"one", "a/b\r\n", index_bytes({0}), 1},
        count_case{"old_final_lf", "a/b\r\n", index_bytes({0, 4}), 1},
        count_case{"old_final_cr", "a/b\rc/d\r", index_bytes({0, 4, 7}), 2},
        count_case{"old_only_a_break", "\r\n", index_bytes({1}), 0},
        count_case{"old_final_lf_after_tab", "a/b\r\n\t\n", index_bytes({0, 6}), 1},
        count_case{"last_line_has_text", "a/b\r\nc", index_bytes({0, 5}), 2},
        count_case{"last_line_of_spaces", "a/b\r\n  \r\n", index_bytes({0, 5}), 2},
        count_case{"offset_at_the_end", "a/b\r\n", index_bytes({0, 5}), 1},
        count_case{"offset_past_the_end", "a/b\r\n", index_bytes({0, 90}), 2},
        count_case{"remainder_ignored", "a/b\r\n", index_bytes({0}) + "xy", 1},
        count_case{"far_from_the_end", "a/b\r\n" + std::string(40, '\n'), index_bytes({0, 5}), 2}),
    [](const ::testing::TestParamInfo<count_case>& i) { return std::string(i.param.name); });

// An index larger than entry numbers can address (a sparse file of 17 GiB,
// which divides to more than 2^32 entries) gives INT32_MAX entries, not a
// count that wrapped.
TEST_F(Lookup, CountOfAHugeIndexDoesNotWrap) {
    write_file("kalmor/kalmor.txt", "a/b\r\n");
    write_file("kalmor/kalmor.idx", "");
    if (truncate("kalmor/kalmor.idx", int64_t(17) << 30) != 0) GTEST_SKIP() << "no sparse files here";
    lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
    lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
    ASSERT_NE(lookup.index_file, PLAT_NO_FILE);
    lookup.entry_count = count_entries();
    EXPECT_EQ(lookup.entry_count, INT32_MAX);
    // Every entry reads offset 0 there: the search finds the one line.
    char word[] = "a";
    EXPECT_EQ(find_entry(word), 0);
}

}  // namespace
