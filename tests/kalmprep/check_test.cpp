// kalmprep --check: an index that does not belong to its text, and files
// that are plainly no dictionary text.
#include <gtest/gtest.h>

#include <string>

#include "dict/format.h"
#include "kalmprep/check.h"
#include "kalmprep/prepare.h"

namespace {

std::string offsets(std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values) {
        unsigned char b[4];
        put_index_offset(b, v);
        out.append(reinterpret_cast<char*>(b), 4);
    }
    return out;
}

bool reports(const check_result& r, long line, const char* words) {
    for (const problem& p : r.problems)
        if (p.line == line && problem_text(p).find(words) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(CheckIndex, FindsAnIndexThatDoesNotBelongToItsText) {
    // Lines at 0, 5 and 10; the final LF at 14 starts no line (older index
    // builders gave it an offset, which readers leave out).
    const std::string text = "a/1\r\nb/2\r\nc/3\r\n";
    struct row {
        const char* name;
        std::string index;
        long line;          // of the problem
        const char* words;  // "" when the index matches
        size_t problems;
    };
    const row rows[] = {
        {"matching", offsets({0, 5, 10}), 0, "", 0},
        // An older index's offset of the final LF only makes an empty last
        // entry, which the viewer leaves out: the search is the same.
        {"with the final LF's offset", offsets({0, 5, 10, 14}), 0, "", 0},
        {"stale: a line added after indexing", offsets({0, 5, 9}).substr(0, 8) + offsets({14}), 3,
         "1 line has no offset in the index", 1},
        {"past the end", offsets({0, 5, 10, 40}), 0, "1 offset of the index points past the end", 1},
        {"inside a line", offsets({0, 6, 10, 14}), 2, "not at the start of a line (first: entry 1, offset 6", 2},
        {"a broken size", offsets({0, 5, 10, 14}) + "xy", 0, "not a whole number of 4-byte offsets", 1},
        {"out of order", offsets({0, 10, 5, 14}), 0, "not in file order (first: entry 2)", 1},
        {"empty", "", 1, "3 lines have no offset", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const check_result c = check_dictionary(text, '/', &r.index);
        if (!*r.words) {
            EXPECT_TRUE(c.searchable());
            EXPECT_TRUE(c.problems.empty());
            continue;
        }
        EXPECT_FALSE(c.searchable());
        EXPECT_TRUE(reports(c, r.line, r.words));
        EXPECT_EQ(c.problems.size(), r.problems);
    }
}

// A prepared dictionary checks clean with its own index, and a line added
// afterwards makes that index stale.
TEST(CheckIndex, APreparedPairMatchesUntilTheTextChanges) {
    prepare_options o;
    const prepare_result r = prepare_dictionary("b\t2\na\t1\nc\t3\n", o);
    EXPECT_TRUE(check_dictionary(r.output, '/', &r.index).searchable());
    const check_result stale = check_dictionary(r.output + "d/4\r\n", '/', &r.index);
    EXPECT_FALSE(stale.searchable());
    EXPECT_TRUE(reports(stale, 4, "no offset in the index"));
}

TEST(CheckForm, NamesWhatAPlainlyForeignFileIs) {
    struct row {
        const char* name;
        std::string text;
        bool utf8, lf_only, utf16, binary;
    };
    const row rows[] = {
        {"dictionary text", "a/1\r\n\xB0\xA1/2\r\n", false, false, false, false},
        {"UTF-8 word list", "가\t뜻\n나\t뜻\n", true, true, false, false},
        {"EUC-KR with LF", "\xB0\xA1/2\n", false, true, false, false},
        {"UTF-16", std::string("\xFF\xFE"
                               "a\0/\0",
                               6),
         false, false, true, false},
        {"binary", std::string("\x7F"
                               "ELF\0\0\0",
                               7),
         false, false, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const check_result c = check_dictionary(r.text, '/');
        EXPECT_EQ(c.foreign.utf8, r.utf8);
        EXPECT_EQ(c.foreign.lf_only, r.lf_only);
        EXPECT_EQ(c.foreign.utf16, r.utf16);
        EXPECT_EQ(c.foreign.binary, r.binary);
    }
}
