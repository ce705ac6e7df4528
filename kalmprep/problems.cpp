#include "kalmprep/problems.h"

#include <cstdio>

#include "dict/lookup.h"
#include "kalmprep/ks_unicode.h"

namespace {

// Fills the record by position, so the order here must follow the order of the fields in problem:
// swapped flags or numbers would still compile. Numbers a kind has no use for stay 0.
problem make(long line, problem_kind kind, bool left_out, bool replaced, bool fatal, int64_t a = 0, int64_t b = 0,
             int64_t c = 0) {
    return {line, kind, left_out, replaced, fatal, a, b, c};
}

// The line does not reach the output, which also makes the problem fatal.
problem left_out(long line, problem_kind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
    return make(line, kind, true, false, true, a, b, c);
}

// Fatal although nothing was left out: the fault stays in the text or index being described.
problem unsearchable(long line, problem_kind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
    return make(line, kind, false, false, true, a, b, c);
}

// Whether a character may stand in a report as itself: not a control,
// not one that is invisible or turns the text around.
bool shows_as_itself(uint32_t cp) {
    // Surrogates and values above 0x10FFFF are refused too, as they have no UTF-8 form;
    // character_named relies on this before it encodes.
    return cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) && !(cp >= 0x200B && cp <= 0x200F) &&
           !(cp >= 0x2028 && cp <= 0x202E) && !(cp >= 0x2066 && cp <= 0x2069) && cp != 0xFEFF &&
           !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

// "U+B620 (똠)": the code point and, when it shows, the character.
std::string character_named(uint32_t cp) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
    std::string s = buf;
    if (shows_as_itself(cp)) {
        // Four bytes are enough because shows_as_itself let through nothing above 0x10FFFF. The
        // array has no terminating zero, so the string is built from the length utf8_encode
        // returns.
        unsigned char utf8[4];
        s += " (" + std::string(reinterpret_cast<const char*>(utf8), utf8_encode(cp, utf8)) + ")";
    }
    return s;
}

}  // namespace

// Here a is the offending code and b its column; in invalid_codes_replaced a is a count instead.
// problem_text tells the two apart by the replaced flag.
problem invalid_code(problem_kind kind, long line, int64_t code, int64_t column) {
    return left_out(line, kind, code, column);
}
problem invalid_codes_replaced(problem_kind kind, long line, int64_t count) {
    return make(line, kind, false, true, false, count);
}
// Names the first such character and its column; more counts the others on the line. The replaced
// variant packs the same numbers, so one format serves both.
problem unencodable(long line, uint32_t code_point, int64_t column, int64_t more) {
    return left_out(line, PROBLEM_UNENCODABLE, code_point, column, more);
}
problem unencodable_replaced(long line, uint32_t code_point, int64_t column, int64_t more) {
    return make(line, PROBLEM_UNENCODABLE, false, true, false, code_point, column, more);
}
problem no_separator(long line) { return make(line, PROBLEM_NO_SEPARATOR, false, false, false); }
problem duplicate_headword(long line, int64_t others, long next_line) {
    return make(line, PROBLEM_DUPLICATE, false, false, false, others, next_line);
}
problem empty_headword(long line) { return left_out(line, PROBLEM_EMPTY_HEADWORD); }
problem separator_in_headword(long line) { return left_out(line, PROBLEM_SEPARATOR_IN_HEADWORD); }
problem long_headword(long line, int64_t bytes) { return left_out(line, PROBLEM_LONG_HEADWORD, bytes); }
problem long_line(long line, int64_t bytes) { return left_out(line, PROBLEM_LONG_LINE, bytes); }
// Two characters share a: '/' (0x2F) and '|' (0x7C) give 0x2F7C. Both parameters are unsigned, so
// a byte above 0x7F cannot spread its sign bit over the other one.
problem other_separator(unsigned char separator, unsigned char other, int64_t holding, int64_t lines) {
    return make(0, PROBLEM_OTHER_SEPARATOR, false, false, false, int64_t(separator) << 8 | other, holding, lines);
}

// Recasts a problem for text judged as it stands, where no line was dropped or changed. Clearing
// the flags removes the endings about left out and replaced from the wording. The numbers are
// kept, and with replaced cleared problem_text reads a as a code and b as a column for invalid
// bytes.
problem found_in_text(problem p) {
    p.left_out = p.replaced = false;
    // Computed afresh from the kind, whatever the record said before: three kinds are mere notes,
    // the rest are fatal.
    p.fatal = p.kind != PROBLEM_NO_SEPARATOR && p.kind != PROBLEM_DUPLICATE && p.kind != PROBLEM_OTHER_SEPARATOR;
    return p;
}
problem lf_alone(long line) { return unsearchable(line, PROBLEM_LF_ALONE); }
problem out_of_order(long line, long before) { return unsearchable(line, PROBLEM_OUT_OF_ORDER, before); }
problem index_size(int64_t bytes) { return unsearchable(0, PROBLEM_INDEX_SIZE, bytes); }
problem index_past_end(int64_t count, int64_t entry, int64_t offset) {
    return unsearchable(0, PROBLEM_INDEX_PAST_END, count, entry, offset);
}
problem index_not_line_start(long line, int64_t count, int64_t entry, int64_t offset) {
    return unsearchable(line, PROBLEM_INDEX_NOT_LINE_START, count, entry, offset);
}
problem index_missing_line(long line, int64_t count) { return unsearchable(line, PROBLEM_INDEX_MISSING_LINE, count); }
// The 0 fills a so that the entry lands in b, where the other index problems keep theirs.
problem index_order(int64_t entry) { return unsearchable(0, PROBLEM_INDEX_ORDER, 0, entry); }

// Only exactly 1 takes the singular, so 0 gives "0 lines". The cast makes the argument match %lld
// where int64_t is a plain long.
std::string count_of(int64_t n, const char* singular, const char* plural) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", (long long)n);
    return std::string(digits) + " " + (n == 1 ? singular : plural);
}

// buf starts uninitialised, so a new kind needs a case that fills it. Text beyond the buffer is
// cut by snprintf, not written past its end.
std::string problem_text(const problem& p, unsigned char replacement) {
    char buf[400];
    const char* tail = p.left_out ? "; line left out" : "";
    char replaced[64];
    std::snprintf(replaced, sizeof replaced, " replaced by '%c'", replacement);
    switch (p.kind) {
    case PROBLEM_NOT_UTF8:
        if (p.replaced)
            std::snprintf(buf, sizeof buf, "%s that %s not valid UTF-8%s", count_of(p.a, "byte", "bytes").c_str(),
                          p.a == 1 ? "is" : "are", replaced);
        else
            std::snprintf(buf, sizeof buf, "column %lld: byte 0x%02llX is not valid UTF-8%s", (long long)p.b,
                          (long long)p.a, tail);
        break;
    case PROBLEM_NOT_UTF16:
        if (p.replaced)
            std::snprintf(buf, sizeof buf, "%s without its partner%s",
                          count_of(p.a, "surrogate", "surrogates").c_str(), replaced);
        else
            std::snprintf(buf, sizeof buf, "column %lld: a surrogate without its partner is not valid UTF-16%s",
                          (long long)p.b, tail);
        break;
    // The size of a tells a two-byte code from a lone byte: 0x8C63 prints as a code with four
    // digits, 0xFF as a byte with two.
    case PROBLEM_NOT_KS:
        if (p.replaced)
            std::snprintf(buf, sizeof buf, "%s that %s no KS X 1001 code%s",
                          count_of(p.a, "character", "characters").c_str(), p.a == 1 ? "is" : "are", replaced);
        else if (p.a > 0xFF)
            std::snprintf(buf, sizeof buf,
                          "column %lld: code 0x%04llX is no KS X 1001 code (an extended CP949 code)%s",
                          (long long)p.b, (long long)p.a, tail);
        else
            std::snprintf(buf, sizeof buf, "column %lld: byte 0x%02llX is no KS X 1001 code%s", (long long)p.b,
                          (long long)p.a, tail);
        break;
    // With a = 0xB620, b = 5 and c = 2 on a line left out: "column 5: U+B620 (똠) and 2 more
    // characters cannot be written in KS X 1001; line left out". The replaced text has no
    // semicolon of its own, so one is added here. The braces keep later cases from jumping over
    // the initialised array.
    case PROBLEM_UNENCODABLE: {
        char more[64] = "";
        if (p.c > 0)
            std::snprintf(more, sizeof more, " and %s", count_of(p.c, "more character", "more characters").c_str());
        std::snprintf(buf, sizeof buf, "column %lld: %s%s cannot be written in KS X 1001%s%s", (long long)p.b,
                      character_named(uint32_t(p.a)).c_str(), more, p.replaced ? ";" : "",
                      p.replaced ? replaced : tail);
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
        // HEADWORD_CUT is the first length that is cut, so the longest allowed is one less.
        std::snprintf(buf, sizeof buf,
                      "headword of %lld bytes: the viewer cuts it and shows no definition (at most %d)%s",
                      (long long)p.a, HEADWORD_CUT - 1, tail);
        break;
    case PROBLEM_LONG_LINE:
        std::snprintf(buf, sizeof buf, "line of %lld bytes: the viewer keeps only the first %d%s", (long long)p.a,
                      MAX_KEPT_BYTES, tail);
        break;
    case PROBLEM_DUPLICATE: {
        char more[64] = "";
        // a counts the other lines and the message already names one of them, hence a - 1: a = 2
        // adds "and 1 more line".
        if (p.a > 1) std::snprintf(more, sizeof more, " and %s", count_of(p.a - 1, "more line", "more lines").c_str());
        std::snprintf(buf, sizeof buf,
                      "the same headword as line %lld%s: a search shows one of them, Up and Down reach the others",
                      (long long)p.b, more);
        break;
    }
    case PROBLEM_OTHER_SEPARATOR: {
        // Undoes the packing of other_separator: low byte the character found, high byte the one
        // expected. The narrowing to char matters, since %c takes an int and not a 64-bit
        // argument.
        const char other = char(p.a & 0xFF);
        std::snprintf(buf, sizeof buf,
                      "no line holds a TAB or '%c', but %lld of %s hold '%c': if that separates headword and "
                      "definition, give -s '%c'",
                      char(p.a >> 8), (long long)p.b, count_of(p.c, "line", "lines").c_str(), other, other);
        break;
    }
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
        // The temporary string lives until the whole snprintf call ends, so its c_str() stays
        // valid while it is read.
        std::snprintf(buf, sizeof buf, "%s no offset in the index (first: this one); the index is stale: run kalmidx",
                      p.a == 1 ? "1 line has" : (count_of(p.a, "line", "lines") + " have").c_str());
        break;
    case PROBLEM_INDEX_ORDER:
        std::snprintf(buf, sizeof buf, "the index offsets are not in file order (first: entry %lld)", (long long)p.b);
        break;
    case PROBLEM_KINDS: buf[0] = 0; break;
    }
    return buf;
}

// Words count problems like p in one phrase. The kind and flags of p speak for them all, so
// problems with different flags need separate calls.
std::string problem_summary(const problem& p, int64_t count, unsigned char replacement) {
    const char* one = nullptr;
    const char* many = nullptr;
    switch (p.kind) {
    case PROBLEM_NOT_UTF8:
        one = p.replaced ? "line with bytes not valid UTF-8" : "line not valid UTF-8";
        many = p.replaced ? "lines with bytes not valid UTF-8" : "lines not valid UTF-8";
        break;
    case PROBLEM_NOT_UTF16:
        one = "line not valid UTF-16";
        many = "lines not valid UTF-16";
        break;
    case PROBLEM_NOT_KS:
        one = "line with bytes that are no KS X 1001 code";
        many = "lines with bytes that are no KS X 1001 code";
        break;
    case PROBLEM_UNENCODABLE:
        one = "line with characters KS X 1001 cannot write";
        many = "lines with characters KS X 1001 cannot write";
        break;
    case PROBLEM_NO_SEPARATOR:
        one = "line without a separator (no definition)";
        many = "lines without a separator (no definition)";
        break;
    case PROBLEM_EMPTY_HEADWORD:
        one = "line without a headword";
        many = "lines without a headword";
        break;
    case PROBLEM_SEPARATOR_IN_HEADWORD:
        one = "headword holding the separator";
        many = "headwords holding the separator";
        break;
    case PROBLEM_LONG_HEADWORD:
        one = "headword the viewer cuts";
        many = "headwords the viewer cuts";
        break;
    case PROBLEM_LONG_LINE:
        one = "line the viewer cuts";
        many = "lines the viewer cuts";
        break;
    case PROBLEM_DUPLICATE:
        // Counts headwords, not lines, which fits duplicate_headword making one record for a
        // group.
        one = "headword on more than one line";
        many = "headwords on more than one line";
        break;
    // Returning here keeps count_of from being handed the null one and many; count is ignored.
    default: return problem_text(p, replacement);  // a kind reported once
    }
    std::string s = count_of(count, one, many);
    if (p.left_out) s += ", left out";
    // The cast to char is needed to compile: std::string has no operator+ for an unsigned char.
    if (p.replaced) s += std::string(", replaced by '") + char(replacement) + "'";
    return s;
}
