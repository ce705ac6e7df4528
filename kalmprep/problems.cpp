#include "kalmprep/problems.h"

#include <cstdio>

#include "dict/lookup.h"

std::string count_of(int64_t n, const char* singular, const char* plural) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", (long long)n);
    return std::string(digits) + " " + (n == 1 ? singular : plural);
}

std::string problem_text(const problem& p, unsigned char replacement) {
    char buf[320];
    const char* tail = p.left_out ? "; line left out" : "";
    char replaced[64];
    std::snprintf(replaced, sizeof replaced, " replaced by '%c'", replacement);
    switch (p.kind) {
    case PROBLEM_NOT_UTF8:
        if (p.replaced)
            std::snprintf(buf, sizeof buf, "%s that %s not valid UTF-8%s",
                          count_of(p.a, "byte", "bytes").c_str(), p.a == 1 ? "is" : "are", replaced);
        else
            std::snprintf(buf, sizeof buf, "not valid UTF-8 (byte 0x%02llX at byte %lld)%s", (long long)p.a,
                          (long long)p.b, tail);
        break;
    case PROBLEM_NOT_UTF16:
        if (p.replaced)
            std::snprintf(buf, sizeof buf, "%s without its partner%s",
                          count_of(p.a, "surrogate", "surrogates").c_str(), replaced);
        else
            std::snprintf(buf, sizeof buf, "not valid UTF-16 (a surrogate without its partner)%s", tail);
        break;
    case PROBLEM_NOT_KS:
        if (p.replaced)
            std::snprintf(buf, sizeof buf, "%s that %s no KS X 1001 code%s",
                          count_of(p.a, "character", "characters").c_str(), p.a == 1 ? "is" : "are", replaced);
        else if (p.a > 0xFF)
            std::snprintf(buf, sizeof buf, "code 0x%04llX at byte %lld is no KS X 1001 code (an extended CP949 code)%s",
                          (long long)p.a, (long long)p.b, tail);
        else
            std::snprintf(buf, sizeof buf, "byte 0x%02llX at byte %lld is no KS X 1001 code%s", (long long)p.a,
                          (long long)p.b, tail);
        break;
    case PROBLEM_UNENCODABLE: {
        char more[64] = "";
        if (p.b > 0) std::snprintf(more, sizeof more, " and %s", count_of(p.b, "more character", "more characters").c_str());
        std::snprintf(buf, sizeof buf, "U+%04llX%s cannot be written in KS X 1001%s%s", (long long)p.a, more,
                      p.replaced ? ";" : "", p.replaced ? replaced : tail);
        break;
    }
    case PROBLEM_NO_SEPARATOR:
        std::snprintf(buf, sizeof buf, "no separator: the entry has no definition");
        break;
    case PROBLEM_EMPTY_HEADWORD:
        std::snprintf(buf, sizeof buf, "empty headword%s", tail);
        break;
    case PROBLEM_SEPARATOR_IN_HEADWORD:
        std::snprintf(buf, sizeof buf, "the separator stands inside the headword%s", tail);
        break;
    case PROBLEM_LONG_HEADWORD:
        std::snprintf(buf, sizeof buf, "headword of %lld bytes: the viewer cuts it and shows no definition (at most %d)",
                      (long long)p.a, HEADWORD_CUT - 1);
        break;
    case PROBLEM_LONG_LINE:
        std::snprintf(buf, sizeof buf, "line of %lld bytes: the viewer keeps only the first %d", (long long)p.a,
                      MAX_KEPT_BYTES);
        break;
    case PROBLEM_SPLIT_INSIDE_HEADWORD:
        std::snprintf(buf, sizeof buf,
                      "the viewer would split this line inside the headword (choose another separator)%s", tail);
        break;
    case PROBLEM_DUPLICATE:
        std::snprintf(buf, sizeof buf, "duplicate headword (also line %lld): a search shows only one of them",
                      (long long)p.a);
        break;
    case PROBLEM_LF_ALONE:
        std::snprintf(buf, sizeof buf,
                      "line ends with LF alone: the viewer runs the next line into it (lines must end with CR LF)");
        break;
    case PROBLEM_OUT_OF_ORDER:
        std::snprintf(buf, sizeof buf, "out of order: sorts before line %lld (run kalmprep on the file to sort it)",
                      (long long)p.a);
        break;
    case PROBLEM_INDEX_SIZE:
        std::snprintf(buf, sizeof buf, "the index is %s, not a whole number of 4-byte offsets",
                      count_of(p.a, "byte", "bytes").c_str());
        break;
    case PROBLEM_INDEX_PAST_END:
        std::snprintf(buf, sizeof buf, "%s of the index %s past the end of the text (first: entry %lld, offset %lld)",
                      count_of(p.a, "offset", "offsets").c_str(), p.a == 1 ? "points" : "point", (long long)p.b,
                      (long long)p.c);
        break;
    case PROBLEM_INDEX_NOT_LINE_START:
        std::snprintf(buf, sizeof buf,
                      "%s of the index %s not at the start of a line (first: entry %lld, offset %lld, in this line)",
                      count_of(p.a, "offset", "offsets").c_str(), p.a == 1 ? "points" : "point", (long long)p.b,
                      (long long)p.c);
        break;
    case PROBLEM_INDEX_MISSING_LINE:
        std::snprintf(buf, sizeof buf, "%s no offset in the index (first: this one); the index is stale: run kalmidx",
                      p.a == 1 ? "1 line has" : (count_of(p.a, "line", "lines") + " have").c_str());
        break;
    case PROBLEM_INDEX_ORDER:
        std::snprintf(buf, sizeof buf, "the index offsets are not in file order (first: entry %lld)", (long long)p.b);
        break;
    }
    return buf;
}
