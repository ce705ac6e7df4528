// Telling an LF-only text by its line breaks, whatever pieces it is read in.
#include <gtest/gtest.h>

#include <string>

#include "indexer/line_ends.h"

namespace {

struct line_ends_case {
    const char* name;
    std::string text;
    int lf_alone;
};

const line_ends_case cases[] = {
    {"LF alone", "a/b\nc/d\n", 1},
    {"one LF, no final break", "a/b\nc/d", 1},
    {"CR LF", "a/b\r\nc/d\r\n", 0},
    {"CR alone", "a/b\rc/d\r", 0},
    {"CR LF then LF alone", "a/b\r\nc/d\ne/f\n", 0},
    {"LF alone then CR LF", "a/b\nc/d\r\n", 0},
    {"no line break", "a/b", 0},
    {"empty", "", 0},
};

// Split into two pieces at every place, and into pieces of one byte.
TEST(LineEnds, LfAloneWhateverThePieces) {
    for (const line_ends_case& c : cases) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(c.text.data());
        for (size_t cut = 0; cut <= c.text.size(); ++cut) {
            line_end_check check;
            reset_line_end_check(&check);
            check_line_ends(&check, p, cut);
            check_line_ends(&check, p + cut, c.text.size() - cut);
            EXPECT_EQ(lines_end_with_lf_alone(&check), c.lf_alone) << c.name << ", cut at " << cut;
        }
        line_end_check check;
        reset_line_end_check(&check);
        for (size_t i = 0; i < c.text.size(); ++i) check_line_ends(&check, p + i, 1);
        EXPECT_EQ(lines_end_with_lf_alone(&check), c.lf_alone) << c.name << ", byte by byte";
    }
}

// The text is judged by its first LINE_END_SAMPLE_BYTES: a CR after them
// is not looked for, one among them is, however the pieces fall.
TEST(LineEnds, JudgedByTheFirstBytesOfTheText) {
    const std::string lf_lines = [] {
        std::string s;
        while (s.size() < LINE_END_SAMPLE_BYTES) s += "entry/definition\n";
        return s.substr(0, LINE_END_SAMPLE_BYTES);
    }();
    const struct {
        const char* name;
        std::string text;
        int lf_alone;
    } texts[] = {
        {"a CR past the sample", lf_lines + "\r\n", 1},
        {"a CR as its last byte", lf_lines.substr(0, LINE_END_SAMPLE_BYTES - 1) + "\r", 0},
        {"no line break in the sample", std::string(LINE_END_SAMPLE_BYTES, 'x') + "\n", 0},
    };
    for (const auto& t : texts) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(t.text.data());
        for (size_t cut : {size_t(0), size_t(1), LINE_END_SAMPLE_BYTES / 2, LINE_END_SAMPLE_BYTES - 1,
                           LINE_END_SAMPLE_BYTES, t.text.size()}) {
            line_end_check check;
            reset_line_end_check(&check);
            check_line_ends(&check, p, cut);
            check_line_ends(&check, p + cut, t.text.size() - cut);
            EXPECT_EQ(lines_end_with_lf_alone(&check), t.lf_alone) << t.name << ", cut at " << cut;
        }
    }
}

}  // namespace
