// KS-to-Johab conversion, its two tables, and ASCII case folding.
#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>
#include <vector>

#include "hancodes/codes.h"
#include "tests/support/bytes.h"

namespace {

unsigned table_code(const unsigned char* table, int i) { return table[2 * i] << 8 | table[2 * i + 1]; }

struct conversion_case {
    const char* what;
    std::string ks;
    std::string johab;
};

TEST(StringKsToJohab, ConvertsInPlaceWithoutChangingLength) {
    const conversion_case cases[] = {
        {"ga then latin a: the 0x61 trail is no letter", "\xB0\xA1"
                                                         "a",
         "\x88\x61"
         "a"},
        {"pure ASCII is untouched", "Hello, world /~", "Hello, world /~"},
        {"last Hangul syllable", "\xC8\xFE", "\xD3\xB7"},
        {"first symbol", "\xA1\xA1", "\xD9\x31"},
        {"first row of a pair, last low trail", "\xA1\xEE", "\xD9\x7E"},
        {"first row of a pair, first high trail", "\xA1\xEF", "\xD9\x91"},
        {"first row of a pair, last trail", "\xA1\xFE", "\xD9\xA0"},
        {"second row keeps its trail", "\xA2\xA1", "\xD9\xA1"},
        {"second row, last trail", "\xA2\xFE", "\xD9\xFE"},
        {"compatibility jamo row follows the pair rule", "\xA4\xA1", "\xDA\xA1"},
        {"last symbol row of KS X 1001", "\xAC\xFE", "\xDE\xFE"},
        {"empty symbol rows follow the rule too", "\xAF\xFE", "\xE0\xA0"},
        {"first hanja reads ga", "\xCA\xA1", "\x88\x61"},
        {"last hanja reads hil", "\xFD\xFE", "\xD3\xA9"},
        {"a converted trail >= 0x80 does not start a code", "\xA2\xA1"
                                                            "x\xB0\xA1",
         "\xD9\xA1"
         "x\x88\x61"},
        {"0xFF stands alone", "\xFF\xB0\xA1", "\xFF\x88\x61"},
        {"lone lead byte before the NUL is kept", "ab\xB0", "ab\xB0"},
        // Codes without a table entry keep their two bytes, and still
        // pair: the byte after the lead is never read as ASCII or a lead.
        {"user-defined row C9", "\xC9\xA1", "\xC9\xA1"},
        {"user-defined row FE", "\xFE\xA1", "\xFE\xA1"},
        {"lead 0x80-0xA0", "\x80\xB0\xA1\xA1", "\x80\xB0\xD9\x31"},
        {"trail below 0xA1 pairs with its lead", "\xB0\x41\xB0\xA1", "\xB0\x41\x88\x61"},
        {"trail 0xFF", "\xB0\xFF"
                       "a",
         "\xB0\xFF"
         "a"},
        // ASCII is stepped over eight bytes at a time where it can be:
        // the codes right after such a run, inside one, and a lone lead
        // after one are converted (or kept) as anywhere else.
        {"eight ASCII, then a code", "abcdefgh\xB0\xA1", "abcdefgh\x88\x61"},
        {"seven ASCII, then a code", "abcdefg\xB0\xA1z", "abcdefg\x88\x61z"},
        {"a code inside sixteen ASCII", "abcdefghij\xB0\xA1klmn", "abcdefghij\x88\x61klmn"},
        {"eight ASCII, then a lone lead", "abcdefgh\xB0", "abcdefgh\xB0"},
    };
    for (const conversion_case& c : cases) {
        std::string buf = c.ks;
        string_ks_to_johab(&buf[0]);
        EXPECT_EQ(hex(buf), hex(c.johab)) << c.what;
        std::string span = c.ks;
        span_ks_to_johab(&span[0], span.size());
        EXPECT_EQ(hex(span), hex(c.johab)) << c.what << " (span)";
    }
}

// The count of bytes is the end: a lead byte at its last byte is kept, and
// nothing past it is read or written, whatever stands there.
TEST(SpanKsToJohab, TouchesNothingPastItsCount) {
    char buf[] = "abcdefgh\xB0\xA1\xB0\xA1";
    span_ks_to_johab(buf, 9);
    EXPECT_EQ(hex(std::string(buf, 12)), hex(std::string("abcdefgh\xB0\xA1\xB0\xA1", 12)));
    span_ks_to_johab(buf, 10);
    EXPECT_EQ(hex(std::string(buf, 12)), hex(std::string("abcdefgh\x88\x61\xB0\xA1", 12)));
}

// The conversion takes its bytes a block at a time; whatever the mix of
// codes, ASCII, lone leads and 0xFF, and wherever a code meets a block's
// end or the count, it pairs and converts as the walk from the left does,
// one byte at a time.
TEST(SpanKsToJohab, PairsAsTheWalkFromTheLeftDoesAcrossBlocks) {
    const unsigned char bytes[] = {'a', ' ', 0x41, 0x80, 0xA0, 0xA1, 0xB0, 0xC8, 0xC9, 0xCA, 0xFD, 0xFE, 0xFF};
    uint32_t seed = 20261225;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int round = 0; round < 4000; ++round) {
        const size_t n = next() % 100;
        std::string ks(n, ' ');
        // Long runs of lead bytes now and then, so that runs cross blocks
        // with either parity.
        const bool leads_only = next() % 4 == 0;
        for (char& c : ks) c = char(leads_only ? bytes[5 + next() % 6] : bytes[next() % sizeof bytes]);
        std::string walked = ks;
        for (size_t i = 0; i + 1 < n;) {
            unsigned char& lead = reinterpret_cast<unsigned char&>(walked[i]);
            if (!is_ks_lead(lead)) {
                ++i;
                continue;
            }
            ks_to_johab(lead, reinterpret_cast<unsigned char&>(walked[i + 1]));
            i += 2;
        }
        std::string span = ks + "\xB0\xA1";  // past the count: never touched
        span_ks_to_johab(&span[0], n);
        ASSERT_EQ(hex(span), hex(walked + "\xB0\xA1")) << hex(ks);
    }
}

TEST(StringKsToJohab, ReadsNothingPastTheTerminator) {
    char buf[] = {'\xB0', 0, '\xA1', '\xB0', '\xA1', 0};
    string_ks_to_johab(buf);
    EXPECT_EQ(hex(std::string(buf, 6)), hex(std::string("\xB0\0\xA1\xB0\xA1\0", 6)));
}

TEST(StringKsToJohab, ConvertsEveryCodeOfALongLineOnce) {
    // 2,998 bytes, 1,499 codes.  Every other code becomes 0xD9A1, itself a
    // KS hanja code, so a code converted twice would show.
    std::string line;
    for (int i = 0; i < 1499; ++i) line += (i % 2) ? "\xB0\xA1" : "\xA2\xA1";
    ASSERT_EQ(line.size(), 2998u);
    string_ks_to_johab(&line[0]);
    ASSERT_EQ(line.size(), 2998u);
    for (int i = 0; i < 1499; ++i) {
        const std::string want = (i % 2) ? "\x88\x61" : "\xD9\xA1";
        ASSERT_EQ(hex(line.substr(2 * i, 2)), hex(want)) << "code " << i;
    }
}

TEST(KsToJohab, ConvertsOneCodeThroughItsReferences) {
    unsigned char pair[2] = {0xB0, 0xA1};
    ks_to_johab(pair[0], pair[1]);
    EXPECT_EQ(pair[0], 0x88);
    EXPECT_EQ(pair[1], 0x61);
}

// What the entry reader relies on: a converted byte is never a byte 0-13,
// which a line drops, and a converted lead is above 0x80, so the pairs of
// the conversion stay the pairs of case folding.
TEST(ConversionTables, ConvertedBytesStayKeptAndLeadsStayLeads) {
    for (const auto& table : {std::make_pair(ks_johab_table, 3760), std::make_pair(hanja_reading_table, 4888)})
        for (int i = 0; i < table.second; ++i) {
            ASSERT_GT(table.first[2 * i], 0x80) << i;
            ASSERT_GT(table.first[2 * i + 1], 13) << i;
        }
}

// The invariants the sort order of dictionaries rests on.
TEST(ConversionTables, HangulRowsAreTheKsSyllablesInOrder) {
    std::set<unsigned> seen;
    unsigned prev = 0;
    for (int i = (0xB0 - 0xA1) * 94; i < 3760; ++i) {
        const unsigned c = table_code(ks_johab_table, i);
        ASSERT_GT(c, prev) << "KS index " << i;
        // Johab Hangul: initial 2-20, medial 3-29 (not 8, 9, 16, 17, 24,
        // 25), final 1-29 without 18.
        const unsigned initial = (c >> 10) & 31, medial = (c >> 5) & 31, final = c & 31;
        ASSERT_TRUE(initial >= 2 && initial <= 20) << std::hex << c;
        ASSERT_TRUE(medial >= 3 && medial <= 29 && medial % 8 != 0 && medial % 8 != 1) << std::hex << c;
        ASSERT_TRUE(final >= 1 && final <= 29 && final != 18) << std::hex << c;
        seen.insert(c);
        prev = c;
    }
    EXPECT_EQ(seen.size(), 2350u);
}

TEST(ConversionTables, SymbolRowsFollowTheRowPairRule) {
    for (unsigned lead = 0xA1; lead <= 0xAF; ++lead)
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const unsigned c = table_code(ks_johab_table, (lead - 0xA1) * 94 + (trail - 0xA1));
            const bool second = (lead - 0xA1) % 2 == 1;
            const unsigned want_trail = second ? trail : trail <= 0xEE ? trail - 0x70
                                                                       : trail - 0x5E;
            ASSERT_EQ(c, (0xD9 + (lead - 0xA1) / 2) << 8 | want_trail) << std::hex << lead << trail;
        }
}

TEST(ConversionTables, HanjaReadingsAreSortedKsSyllables) {
    std::set<unsigned> hangul;
    for (int i = (0xB0 - 0xA1) * 94; i < 3760; ++i) hangul.insert(table_code(ks_johab_table, i));
    std::set<unsigned> readings;
    unsigned prev = 0;
    for (int i = 0; i < 4888; ++i) {
        const unsigned c = table_code(hanja_reading_table, i);
        ASSERT_GE(c, prev) << "hanja " << i;
        ASSERT_TRUE(hangul.count(c)) << "hanja " << i << " reads " << std::hex << c;
        readings.insert(c);
        prev = c;
    }
    EXPECT_EQ(readings.size(), 473u);
    EXPECT_EQ(table_code(hanja_reading_table, 0), 0x8861u);
    EXPECT_EQ(table_code(hanja_reading_table, 4887), 0xD3A9u);
}

TEST(UpperAscii, FoldsOnlyAsciiLettersOutsideTwoByteCodes) {
    const conversion_case cases[] = {
        {"letters", "abc xyz", "ABC XYZ"},
        {"bytes around the letters stay", "@[`{az}", "@[`{AZ}"},
        {"Johab trail 0x61 stays", "\x88\x61"
                                   "a",
         "\x88\x61"
         "A"},
        {"0x80 stands alone", "\x80"
                              "a",
         "\x80"
         "A"},
        {"0x81 starts a code", "\x81"
                               "a",
         "\x81"
         "a"},
        {"0xFF starts a code", "\xFF"
                               "ab",
         "\xFF"
         "aB"},
        {"lone lead at the end", "a\xB0", "A\xB0"},
        {"empty", "", ""},
    };
    for (const conversion_case& c : cases) {
        std::string buf = c.ks;
        upper_ascii(&buf[0]);
        EXPECT_EQ(hex(buf), hex(c.johab)) << c.what;
    }
}

TEST(KeyCase, FoldsOnlyAsciiLetterValues) {
    struct {
        uint16_t in, upper, lower;
    } cases[] = {
        {'q', 'Q', 'q'}, {'Q', 'Q', 'q'}, {'a', 'A', 'a'}, {'z', 'Z', 'z'}, {'A', 'A', 'a'}, {'Z', 'Z', 'z'}, {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, {327, 327, 327},  // Up
        {0x161, 0x161, 0x161},                                                                                                                                                                      // 'a' + 256: the whole value counts
        {0x8861, 0x8861, 0x8861},                                                                                                                                                                   // a Johab code
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_to_upper(c.in), c.upper) << c.in;
        EXPECT_EQ(key_to_lower(c.in), c.lower) << c.in;
    }
}

// The three readings of "starts a two-byte code" part at 0x80 and 0xFF;
// each caller depends on its own, so they must stay apart.
TEST(LeadBytes, EachMeaningKeepsItsEdges) {
    struct {
        unsigned char b;
        int wide, ks, folding;
    } cases[] = {
        {0x00, 0, 0, 0},
        {0x7F, 0, 0, 0},
        {0x80, 1, 1, 0},
        {0x81, 1, 1, 1},
        {0xA1, 1, 1, 1},
        {0xFE, 1, 1, 1},
        {0xFF, 1, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_wide_lead(c.b), c.wide) << int(c.b);
        EXPECT_EQ(is_ks_lead(c.b), c.ks) << int(c.b);
        EXPECT_EQ(is_folding_lead(c.b), c.folding) << int(c.b);
    }
}

// A lead byte before the NUL is one byte, so no walk passes the terminator.
TEST(LeadBytes, CodeBytesNeverStepsOverTheNul) {
    struct {
        const char* text;
        int bytes;
    } cases[] = {
        {"a", 1},
        {"", 1},
        {"\x80"
         "a",
         2},
        {"\xB0\xA1", 2},
        {"\xFF\x41", 2},
        {"\xB0", 1},
        {"\x7F\x41", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_bytes(reinterpret_cast<const unsigned char*>(c.text)), c.bytes) << hex(c.text);
}

}  // namespace

// Every KS syllable's Johab code in the conversion table is the one
// computed from its Unicode character; the ends of the range and
// characters outside it.
TEST(JohabOfSyllable, AgreesWithTheKsTableAndStopsAtTheRange) {
    int checked = 0;
    for (int i = (0xB0 - 0xA1) * 94; i < 3760; ++i) {
        const uint32_t ch = unicode_of_ks((unsigned char)(0xA1 + i / 94), (unsigned char)(0xA1 + i % 94));
        ASSERT_NE(ch, 0u) << i;
        ASSERT_EQ(johab_of_syllable(ch), table_code(ks_johab_table, i)) << std::hex << "U+" << ch;
        checked++;
    }
    EXPECT_EQ(checked, 2350);
    const struct {
        uint32_t ch;
        uint16_t johab;
    } cases[] = {
        {0xAC00, 0x8861},  // 가
        {0xAC01, 0x8862},  // 각
        {0xD55C, 0xD065},  // 한
        {0xAE00, 0x8B69},  // 글
        {0xC758, 0xB781},  // 의
        {0xD7A3, 0xD3BD},  // 힣
        {0xABFF, 0},
        {0xD7A4, 0},
        {0x3131, 0},  // a compatibility jamo is no syllable
        {'A', 0},
    };
    for (const auto& c : cases) EXPECT_EQ(johab_of_syllable(c.ch), c.johab) << std::hex << c.ch;
}
