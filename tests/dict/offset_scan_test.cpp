// The offset rule: the edge cases as a table, and the vectorised scan
// against the byte-by-byte rule on random text cut into random blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dict/format.h"

namespace {

typedef size_t (*scan_fn)(offset_scanner*, const unsigned char*, size_t, unsigned char*);

std::vector<int32_t> decode(const std::vector<unsigned char>& bytes, size_t count) {
    std::vector<int32_t> v;
    for (size_t i = 0; i < count; i++) v.push_back(get_index_offset(&bytes[i * INDEX_ENTRY_SIZE]));
    return v;
}

// Runs one scan over text cut at the given points, then the end-of-file
// rule; returns the offsets and leaves the final state in *end.
std::vector<int32_t> scan_in_pieces(scan_fn scan, const std::string& text, const std::vector<size_t>& cuts,
                                    offset_scanner* end = nullptr) {
    offset_scanner s;
    reset_offset_scanner(&s);
    std::vector<int32_t> offsets;
    size_t from = 0;
    std::vector<size_t> bounds = cuts;
    bounds.push_back(text.size());
    for (size_t to : bounds) {
        size_t n = to - from;
        std::vector<unsigned char> piece(text.begin() + from, text.begin() + to);  // exact-size copy: reads past it show under ASan
        std::vector<unsigned char> out(max_offsets_for(n) * INDEX_ENTRY_SIZE);
        size_t count = scan(&s, piece.data(), n, out.data());
        EXPECT_LE(count, max_offsets_for(n));
        std::vector<int32_t> got = decode(out, count);
        offsets.insert(offsets.end(), got.begin(), got.end());
        from = to;
    }
    if (end) *end = s;
    return offsets;
}

// Runs check once with each scan kind this CPU can run, then goes back
// to the best.
template <class F>
void for_each_scan_kind(F check) {
    for (int kind = SCAN_BYTEWISE; kind <= best_scan_kind(); kind++) {
        use_scan_kind(kind);
        SCOPED_TRACE("scan kind " + std::to_string(kind));
        check();
    }
    reset_scan_kind();
}

struct rule_case {
    const char* name;
    std::string text;
    std::vector<int32_t> offsets;
};

// A case prints as its name, so the registered test names stay the same
// from build to build.
void PrintTo(const rule_case& c, std::ostream* os) { *os << c.name; }

const rule_case rule_cases[] = {
    {"empty file", "", {}},
    {"line with CR LF: the final LF adds none", "a/b\r\n", {0}},
    {"line without a break", "a/b", {0}},
    {"LF-only lines", "a\nb\nc", {0, 2, 4}},
    {"CR-only lines", "a\rb\r", {0, 2}},
    {"leading spaces count", "  apple /fruit\r\n", {0}},
    {"leading TAB is stepped over", "\tx/y\r\n", {1}},
    {"empty line adds no entry", "a\r\n\r\nb\r\n", {0, 5}},
    {"line of spaces is an entry", "a\r\n  \r\n", {0, 3}},
    {"only a line break", "\r\n", {}},
    {"only LF", "\n", {}},
    {"only ignored bytes", "\x01\x02\x0b\x0c", {}},
    {"ignored bytes before the first byte", "\x0c\x0b\x09x", {3}},
    {"NUL inside a line does not break it", std::string("a\0b\r\n", 5), {0}},
    {"ignored bytes after a break", "a\n\t\tb", {0, 4}},
    {"ignored last byte: no extra offset", "a\r\x01", {0}},
    {"14 is the first byte that counts", "\x0e\r\x0d", {0}},
    {"KS code bytes", "\xb0\xa1/x\r\n\xb3\xaa/y\r\n", {0, 6}},
    {"byte 255", "\xff\n\xff", {0, 2}},
};

class OffsetRule : public ::testing::TestWithParam<rule_case> {};

TEST_P(OffsetRule, BytewiseAndVectorisedGiveTheListedOffsets) {
    const rule_case& c = GetParam();
    EXPECT_EQ(scan_in_pieces(scan_offsets_bytewise, c.text, {}), c.offsets);
    // The same text after a long line, so that it falls inside vector
    // blocks with a carried state: every offset moves by the prefix length.
    std::string prefix(100, 'x');
    prefix += "\r\n";
    std::vector<int32_t> shifted = {0};
    for (int32_t o : c.offsets) shifted.push_back(o + int32_t(prefix.size()));
    for_each_scan_kind([&] {
        EXPECT_EQ(scan_in_pieces(scan_offsets, c.text, {}), c.offsets);
        EXPECT_EQ(scan_in_pieces(scan_offsets, prefix + c.text, {}), shifted);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, OffsetRule, ::testing::ValuesIn(rule_cases),
                         [](const ::testing::TestParamInfo<rule_case>& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; p++)
                                 n += isalnum((unsigned char)*p) ? *p : '_';
                             return n;
                         });

TEST(IndexFormat, LittleEndianSigned32) {
    struct {
        int32_t value;
        unsigned char bytes[4];
    } rows[] = {
        {0, {0, 0, 0, 0}},
        {4, {4, 0, 0, 0}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {INT32_MAX, {0xff, 0xff, 0xff, 0x7f}},
        {-1, {0xff, 0xff, 0xff, 0xff}},
        {INT32_MIN, {0, 0, 0, 0x80}},
    };
    for (const auto& r : rows) {
        unsigned char out[4] = {0xaa, 0xaa, 0xaa, 0xaa};
        put_index_offset(out, r.value);
        EXPECT_EQ(0, memcmp(out, r.bytes, 4)) << r.value;
        EXPECT_EQ(r.value, get_index_offset(r.bytes));
    }
}

TEST(OffsetRule, LineLengthSaturatesInsteadOfWrapping) {
    // A wrapped length would read as 0 and start a line mid-line.
    std::string text(200, 'x');
    text[150] = '\t';  // a block with an ignored byte counts its own way
    for_each_scan_kind([&] {
        offset_scanner s;
        reset_offset_scanner(&s);
        s.line_length = INT32_MAX - 10;
        std::vector<unsigned char> out(max_offsets_for(text.size()) * INDEX_ENTRY_SIZE);
        EXPECT_EQ(0u, scan_offsets(&s, (const unsigned char*)text.data(), text.size(), out.data()));
        EXPECT_EQ(INT32_MAX, s.line_length);
    });
}

// Random text over the bytes that matter, with long runs of plain text so
// that whole vector blocks with and without breaks and ignored bytes occur.
std::string random_text(std::mt19937& rng, size_t length, int ignored_percent) {
    static const unsigned char others[] = {10, 13, 10, 13, 13, 10, 0, 9, 11, 12, 14, 32, 0x7f, 0x80, 0xb0, 0xff};
    std::string t;
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> pick(0, sizeof others - 1);
    std::uniform_int_distribution<int> line(0, 150);
    while (t.size() < length) {
        int run = line(rng);
        for (int i = 0; i < run; i++) t += char(letter(rng));
        int breaks = 1 + pick(rng) % 3;
        for (int i = 0; i < breaks; i++) {
            unsigned char c = others[pick(rng)];
            bool ignored = c < 14 && c != 10 && c != 13;
            if (ignored && percent(rng) >= ignored_percent) c = 13;
            t += char(c);
        }
    }
    t.resize(length);
    return t;
}

void agree_on_random_text() {
    std::mt19937 rng(20241222);
    for (int round = 0; round < 400; round++) {
        size_t length = std::uniform_int_distribution<size_t>(0, 3000)(rng);
        int ignored = (round % 4) * 30;  // percent of ignored bytes kept: none to most
        std::string text = random_text(rng, length, ignored);
        offset_scanner ref_end;
        std::vector<int32_t> expected = scan_in_pieces(scan_offsets_bytewise, text, {}, &ref_end);
        for (int split = 0; split < 8; split++) {
            std::vector<size_t> cuts;
            size_t at = 0;
            // Cuts at random distances, zero-length pieces included.
            while (length > 0) {
                at += std::uniform_int_distribution<size_t>(0, split < 4 ? 70 : 700)(rng);
                if (at > length) break;
                cuts.push_back(at);
            }
            offset_scanner end;
            std::vector<int32_t> got = scan_in_pieces(scan_offsets, text, cuts, &end);
            ASSERT_EQ(expected, got) << "round " << round << " split " << split;
            ASSERT_EQ(ref_end.position, end.position);
            ASSERT_EQ(ref_end.line_length, end.line_length);
            if (split == 0) {
                ASSERT_EQ(expected, scan_in_pieces(scan_offsets_bytewise, text, cuts));
            }
        }
    }
}

TEST(OffsetRule, VectorisedAgreesWithBytewiseOnRandomTextInAnySplit) {
    for_each_scan_kind([] { agree_on_random_text(); });
}

}  // namespace
