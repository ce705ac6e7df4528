// Word lists in every form a user may have: what kalmprep reads from each,
// which lines it keeps, and what it reports for the others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalmprep/prepare.h"
#include "tests/support/bytes.h"

namespace {

// Feeds word lists in different encodings and states of damage to prepare_dictionary and compares
// the status, the reported encoding, the converted text, the index and the problems with a table
// of expectations. cases() builds the table, utf16() makes its UTF-16 inputs, and the
// parameterized test runs once per row. A row that expects a refusal is checked for its status
// alone. The second test needs no table: it takes the expected codes from iconv, sends each one
// through the conversion as the definition of its own line, and reads it back from the sorted
// output.
struct expected_problem {
    long line;
    // Only a part of the message: the test searches for it inside problem_text(), so a row can
    // quote just the words that matter to it.
    const char* words;
    bool left_out;
};

struct encoding_case {
    const char* name;
    std::string input;
    // ENCODING_AUTO leaves the choice to prepare_dictionary; another value is handed over as the
    // user's own choice.
    input_encoding forced;
    bool replace;
    prepare_status status;
    input_encoding encoding;  // the encoding the report names
    std::string output;       // the dictionary text (EUC-KR, CR LF)
    // In the order of the report, since the test compares the two lists index by index.
    std::vector<expected_problem> problems;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// encoding_case. A failure then names the row instead of dumping the bytes of the struct.
void PrintTo(const encoding_case& c, std::ostream* os) { *os << c.name; }

// Writes each 16-bit unit as two bytes in the order asked for: 가 (U+AC00) becomes 00 AC in
// little-endian and AC 00 in big-endian.
std::string utf16(const std::u16string& s, bool little_endian, bool bom) {
    std::string out;
    auto put = [&](char16_t u) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        if (little_endian) {
            out += lo;
            out += hi;
        } else {
            out += hi;
            out += lo;
        }
    };
    // The mark goes through put() like the text, so its own byte order tells the two forms apart:
    // FF FE for little-endian, FE FF for big-endian.
    if (bom) put(0xFEFF);
    // Units are copied without pairing surrogates, which lets the lone 0xD800 of one row reach the
    // converter intact.
    for (char16_t u : s) put(u);
    return out;
}

// Several inputs list 나 before 가 while the expected text has 가 first, so those rows check the
// sorting along with the conversion. The two rows whose byte literals hold NULs give std::string
// an explicit length, because its constructor from a bare literal would stop at the first NUL.
std::vector<encoding_case> cases() {
    const std::string ga = ks("가"), na = ks("나"), tteut = ks("뜻"), gak = ks("각"), han = ks("한");
    const std::string fill = "\xA4\xD4";  // the fill code of KS X 1001
    return {
        {"valid UTF-8", "나\t뜻\n가\t뜻\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/" + tteut + "\r\n" + na + "/" + tteut + "\r\n", {}},
        // 가 as ᄀ ᅡ, 각 as ᄀ ᅡ ᆨ, and 각 as 가 ᆨ: all read as the syllables.
        {"NFD Hangul", "\u1100\u1161\u11A8\tb\n\u1100\u1161\ta\n\uAC00\u11A8x\tc\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/a\r\n" + gak + "/b\r\n" + gak + "x/c\r\n", {}},
        {"one bad byte", "가\t뜻\n나\t뜻\xff\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/" + tteut + "\r\n", {{2, "column 4: byte 0xFF is not valid UTF-8", true}}},
        {"one bad byte replaced", "가\t뜻\n나\t뜻\xff\n", ENCODING_AUTO, true, PREPARED, ENCODING_UTF8, ga + "/" + tteut + "\r\n" + na + "/" + tteut + "?\r\n", {{2, "1 byte that is not valid UTF-8 replaced", false}}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF가\ta\n나\tb\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/a\r\n" + na + "/b\r\n", {}},
        {"UTF-16LE", utf16(u"나\tb\r\n가\ta\r\n", true, true), ENCODING_AUTO, false, PREPARED, ENCODING_UTF16LE, ga + "/a\r\n" + na + "/b\r\n", {}},
        {"UTF-16BE", utf16(u"나\tb\n가\ta\n", false, true), ENCODING_AUTO, false, PREPARED, ENCODING_UTF16BE, ga + "/a\r\n" + na + "/b\r\n", {}},
        {"UTF-16LE without a mark, forced", utf16(u"가\ta\n", true, false), ENCODING_UTF16LE, false, PREPARED, ENCODING_UTF16LE, ga + "/a\r\n", {}},
        {"UTF-16 lone surrogate", utf16(u"가\ta\n\xD800x\tb\n", true, true), ENCODING_AUTO, false, PREPARED, ENCODING_UTF16LE, ga + "/a\r\n", {{2, "not valid UTF-16", true}}},
        {"EUC-KR", han + "/han\n\x81\x41/cp949 only\n" + ga + "\tga\n", ENCODING_AUTO, false, PREPARED, ENCODING_EUC_KR, ga + "/ga\r\n" + han + "/han\r\n", {{2, "column 1: code 0x8141 is no KS X 1001 code", true}}},
        {"CR line ends", "나\tb\r가\ta\r", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/a\r\n" + na + "/b\r\n", {}},
        {"EUC-KR with CR line ends", han + "/han\r" + ga + "/ga", ENCODING_AUTO, false, PREPARED, ENCODING_EUC_KR, ga + "/ga\r\n" + han + "/han\r\n", {}},
        {"UTF-16BE with CR line ends", utf16(u"나\tb\r가\ta\r", false, true), ENCODING_AUTO, false, PREPARED, ENCODING_UTF16BE, ga + "/a\r\n" + na + "/b\r\n", {}},
        {"EUC-KR with CP949 codes replaced", han + "\x81\x41/x\n" + ga + "/y\n", ENCODING_AUTO, true, PREPARED, ENCODING_EUC_KR, ga + "/y\r\n" + han + "?/x\r\n", {{1, "1 character that is no KS X 1001 code", false}}},
        {"one EUC-KR line in a UTF-8 list", "가\ta\n" + na + "\tb\n나\tc\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/a\r\n" + na + "/c\r\n", {{2, "not valid UTF-8", true}}},
        {"characters KS X 1001 lacks", "똠\ta\n가\u00e9\tb\n\U0001F600\tc\n나\td\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, na + "/d\r\n", {{1, "column 1: U+B620 (똠) cannot be written", true}, {2, "column 2: U+00E9 (é)", true}, {3, "U+1F600 (\U0001F600)", true}}},
        // A syllable beyond the 2,350 written with the fill code (8 bytes:
        // fill, ㄸ, ㅗ, ㅁ) is that syllable, which KS X 1001 lacks; one
        // within them (fill, ㄱ, ㅏ, fill) is its own code; jamo that make
        // no syllable stay as they are.
        {"filled syllables in EUC-KR", fill + "\xA4\xA8\xA4\xC7\xA4\xB1" + ks("방") + "/x\n" + fill + "\xA4\xA1\xA4\xBF" + fill + "/y\n" + fill + "\xA4\xA1\xA4\xA3" + fill + "/z\n", ENCODING_AUTO, false, PREPARED, ENCODING_EUC_KR, ga + "/y\r\n" + fill + "\xA4\xA1\xA4\xA3" + fill + "/z\r\n", {{1, "column 1: U+B620 (똠) cannot be written in KS X 1001", true}}},
        {"filled syllables in UTF-8", "\u3164\u3138\u3157\u3141방\tx\n\u3164\u3131\u314F\u3164\ty\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/y\r\n", {{1, "column 1: U+B620 (똠) cannot", true}}},
        {"filled syllable replaced", fill + "\xA4\xA8\xA4\xC7\xA4\xB1" + ks("방") + "/x\n", ENCODING_EUC_KR, true, PREPARED, ENCODING_EUC_KR, "?" + ks("방") + "/x\r\n", {{1, "U+B620 (똠) cannot be written in KS X 1001; replaced", false}}},
        {"C1 controls are no KS code", "\u0085\tx\n가\ty\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, ga + "/y\r\n", {{1, "column 1: U+0085 cannot", true}}},
        {"binary junk", std::string("\x7F"
                                    "ELF\x02\x01\x01\0\0\0\n가\ta\n",
                                    16),
         ENCODING_AUTO,
         false,
         REFUSED_BINARY,
         ENCODING_AUTO,
         "",
         {}},
        {"UTF-32", std::string("\xFF\xFE\0\0a\0\0\0", 8), ENCODING_AUTO, false, REFUSED_UTF32, ENCODING_AUTO, "", {}},
        {"junk without NUL bytes", "\xC3\x28\x80\tq\n\xFE\xFE\xFF\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, "", {{1, "not valid UTF-8", true}, {2, "not valid UTF-8", true}}},
        // The letter A with ring above is the canonical form of the angstrom
        // sign KS X 1001 lists; the won sign shares the fullwidth one's code.
        {"other forms of KS characters", "\u00C5\tx\n\u20A9\ty\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, "\xA1\xCA/x\r\n\xA3\xDC/y\r\n", {}},
        {"plain ASCII", "b/2\na/1\n", ENCODING_AUTO, false, PREPARED, ENCODING_UTF8, "a/1\r\nb/2\r\n", {}},
    };
}

class Encodings : public ::testing::TestWithParam<encoding_case> {};

TEST_P(Encodings, KeepsTheGoodLinesAndReportsEachBadOneOnce) {
    const encoding_case& c = GetParam();
    prepare_options o;
    o.encoding = c.forced;
    o.replace = c.replace;
    const prepare_result r = prepare_dictionary(c.input, o);
    ASSERT_EQ(r.status, c.status);
    // A refused row ends here, so its encoding, text and problems in the table are placeholders
    // that nothing compares.
    if (c.status != PREPARED) return;
    EXPECT_EQ(r.detected, c.encoding);
    // Compared as hex because the text is EUC-KR, which a UTF-8 terminal could not show legibly in
    // a failure message.
    EXPECT_EQ(hex(r.output), hex(c.output));
    EXPECT_EQ(r.index, build_index(r.output));
    std::string got;
    for (const problem& p : r.problems) got += std::to_string(p.line) + ": " + problem_text(p) + "\n";
    // Must be an ASSERT: the loop below indexes r.problems by the length of the expected list. The
    // message lists every reported problem with its line.
    ASSERT_EQ(r.problems.size(), c.problems.size()) << got;
    for (size_t i = 0; i < c.problems.size(); ++i) {
        EXPECT_EQ(r.problems[i].line, c.problems[i].line) << got;
        EXPECT_NE(problem_text(r.problems[i]).find(c.problems[i].words), std::string::npos) << got;
        EXPECT_EQ(r.problems[i].left_out, c.problems[i].left_out) << got;
    }
    long left_out = 0;
    // Each bool adds 0 or 1. The row with three characters KS X 1001 lacks gives 3; a replaced
    // byte is reported but adds 0, as its line is kept.
    for (const expected_problem& p : c.problems) left_out += p.left_out;
    EXPECT_EQ(r.left_out, left_out);
}

// Test names may hold only letters, digits and underscores, so "valid UTF-8" becomes
// "valid_UTF_8". Names of new rows must still differ from each other after this replacement, as
// GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Forms, Encodings, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<encoding_case>& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

// The converter's own table against the system's EUC-KR converter: every
// character of KS X 1001 written in UTF-8 comes back as its KS code.
TEST(Encodings, EveryKsCharacterReadsAsItsCode) {
    std::string input, want;
    for (int lead = 0xA1; lead <= 0xFD; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            // Braces make a string of these two bytes; parentheses would select the constructor
            // that takes a count and a character.
            const std::string code{char(lead), char(trail)};
            std::string utf8(8, '\0');
            // The target encoding comes first, the source second. A new converter for each code
            // keeps a failed conversion from affecting the next.
            iconv_t cd = iconv_open("UTF-8", "EUC-KR");
            ASSERT_NE(cd, (iconv_t)-1);
            char* in = const_cast<char*>(code.data());
            size_t in_left = 2, out_left = utf8.size();
            char* o = &utf8[0];
            const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
            iconv_close(cd);
            if (r == (size_t)-1) continue;  // no character at this code
            // iconv lowers out_left by the bytes it wrote: a three-byte character leaves 5 of the
            // 8, so the string shrinks to 3.
            utf8.resize(utf8.size() - out_left);
            // The definition carries the code in decimal, 45217 for 0xB0A1, so a line can be
            // checked wherever sorting puts it.
            input += "x" + utf8 + "\t" + std::to_string(lead * 256 + trail) + "\n";
        }
    prepare_options o;
    o.encoding = ENCODING_UTF8;
    const prepare_result r = prepare_dictionary(input, o);
    EXPECT_EQ(r.left_out, 0);
    // With no line left out, this is also the number of codes iconv accepted, so a system
    // converter with a larger or smaller table fails here too.
    ASSERT_EQ(r.entries, 8227);
    size_t pos = 0;
    int checked = 0;
    while (pos < r.output.size()) {
        const size_t e = r.output.find("\r\n", pos);
        const std::string line = r.output.substr(pos, e - pos);
        pos = e + 2;
        // Skips four bytes: the x, the two-byte code and the separator.
        const int code = std::stoi(line.substr(4));
        // Splits the number back into its bytes: 45217 gives 0xB0 and 0xA1, which must be what
        // stands after the x.
        ASSERT_EQ(hex(line.substr(1, 2)), hex(std::string{char(code >> 8), char(code & 0xFF)})) << line.substr(4);
        ++checked;
    }
    EXPECT_EQ(checked, 8227);
}

}  // namespace
