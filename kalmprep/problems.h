// What kalmprep reports about a word list or a dictionary text file: one
// problem a line and kind, in a few numbers, worded only when shown.
#pragma once
#include <cstdint>
#include <string>

enum problem_kind {
    // Reading a word list.
    PROBLEM_NOT_UTF8,      // a: first bad byte, b: its column; replaced: a = bytes replaced
    PROBLEM_NOT_UTF16,     // a surrogate without its partner; replaced: a = count
    PROBLEM_NOT_KS,        // a: the byte or (CP949) two-byte code, b: column; replaced: a = count
    PROBLEM_UNENCODABLE,   // a: first code point KS X 1001 lacks, b: how many more
    PROBLEM_NO_SEPARATOR,  // the entry has no definition
    PROBLEM_EMPTY_HEADWORD,
    PROBLEM_SEPARATOR_IN_HEADWORD,  // TAB-separated line whose headword holds the separator
    PROBLEM_LONG_HEADWORD,          // a: headword bytes
    PROBLEM_LONG_LINE,              // a: line bytes
    PROBLEM_SPLIT_INSIDE_HEADWORD,  // a Johab byte of the headword equals the separator
    PROBLEM_DUPLICATE,              // a: the line of the same headword before it
    // Checking a dictionary text file and its index.
    PROBLEM_LF_ALONE,
    PROBLEM_OUT_OF_ORDER,          // a: the line it should come before
    PROBLEM_INDEX_SIZE,            // a: index bytes (not a multiple of 4)
    PROBLEM_INDEX_PAST_END,        // a: entries, b: first entry, c: its offset
    PROBLEM_INDEX_NOT_LINE_START,  // a: entries, b: first entry, c: its offset
    PROBLEM_INDEX_MISSING_LINE,    // a: lines without an entry
    PROBLEM_INDEX_ORDER,           // b: first entry out of file order
};

struct problem {
    long line;  // line of the file, from 1; 0 for the file as a whole
    problem_kind kind;
    bool left_out;  // the line is not written
    bool replaced;  // its bad characters were replaced instead
    bool fatal;     // the viewer would not search the file correctly, or cut the line
    int64_t a, b, c;
};

// The problem in words, without the file name and line number.
// replacement is the byte that --replace puts in.
std::string problem_text(const problem& p, unsigned char replacement = '?');

// "1 entry", "2 entries": count and the noun in the right number.
std::string count_of(int64_t n, const char* singular, const char* plural);
