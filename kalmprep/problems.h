// What kalmprep finds in a word list or a dictionary text file: one
// problem a line and kind, in a few numbers, worded only when shown.
// Each kind is made by its own constructor below, which sets what it
// does to the line.
#pragma once
#include <cstdint>
#include <string>

enum problem_kind {
    // Reading a word list.
    PROBLEM_NOT_UTF8,               // a: the first bad byte, b: its column
    PROBLEM_NOT_UTF16,              // a surrogate without its partner; b: its column
    PROBLEM_NOT_KS,                 // a: the byte or (CP949) two-byte code, b: its column
    PROBLEM_UNENCODABLE,            // a: the first code point KS X 1001 lacks, b: its column, c: how many more
    PROBLEM_NO_SEPARATOR,           // the entry has no definition
    PROBLEM_EMPTY_HEADWORD,         //
    PROBLEM_SEPARATOR_IN_HEADWORD,  // TAB-separated line whose headword holds the separator
    PROBLEM_LONG_HEADWORD,          // a: headword bytes
    PROBLEM_LONG_LINE,              // a: line bytes
    PROBLEM_DUPLICATE,              // a: how many other lines hold the headword, b: the next of them
    PROBLEM_OTHER_SEPARATOR,        // a: the byte most lines hold, b: lines that hold it, c: lines
    // Checking a dictionary text file and its index.
    PROBLEM_LF_ALONE,
    PROBLEM_OUT_OF_ORDER,          // a: the line it should come before
    PROBLEM_INDEX_SIZE,            // a: index bytes (not a multiple of 4)
    PROBLEM_INDEX_PAST_END,        // a: entries, b: first entry, c: its offset
    PROBLEM_INDEX_NOT_LINE_START,  // a: entries, b: first entry, c: its offset
    PROBLEM_INDEX_MISSING_LINE,    // a: lines without an entry
    PROBLEM_INDEX_ORDER,           // b: first entry out of file order
    PROBLEM_KINDS
};

struct problem {
    long line;  // line of the file, from 1; 0 for the file as a whole
    problem_kind kind;
    bool left_out;  // the line is not written
    bool replaced;  // its bad characters were replaced instead; a: how many
    bool fatal;     // the viewer would not search the file correctly, or not show all of the line
    int64_t a, b, c;
};

// Reading a word list.  A line not valid in its encoding (kind
// PROBLEM_NOT_UTF8, PROBLEM_NOT_UTF16 or PROBLEM_NOT_KS), left out:
problem invalid_code(problem_kind kind, long line, int64_t code, int64_t column);
// ...or with its count bad sequences replaced:
problem invalid_codes_replaced(problem_kind kind, long line, int64_t count);
// A character KS X 1001 cannot write, at column, and more after it: left
// out, or (replaced) every one of them replaced.
problem unencodable(long line, uint32_t code_point, int64_t column, int64_t more);
problem unencodable_replaced(long line, uint32_t code_point, int64_t column, int64_t more);
// Notes: the line is written.
problem no_separator(long line);
problem duplicate_headword(long line, int64_t others, long next_line);
// Left out: the viewer could not find or show the entry.
problem empty_headword(long line);
problem separator_in_headword(long line);
problem long_headword(long line, int64_t bytes);
problem long_line(long line, int64_t bytes);
// The whole list: no line holds a TAB or separator, and holding of its
// lines lines hold other instead.
problem other_separator(unsigned char separator, unsigned char other, int64_t holding, int64_t lines);

// Checking a text: any problem above as found in a dictionary text (the
// line stays; all but a note make the check fail), and the text's own.
problem found_in_text(problem p);
problem lf_alone(long line);
problem out_of_order(long line, long before);
problem index_size(int64_t bytes);
problem index_past_end(int64_t count, int64_t entry, int64_t offset);
problem index_not_line_start(long line, int64_t count, int64_t entry, int64_t offset);
problem index_missing_line(long line, int64_t count);
problem index_order(int64_t entry);

// The problem in words, without the file name and line number.
// replacement is the byte that --replace puts in.
std::string problem_text(const problem& p, unsigned char replacement = '?');

// What count problems of p's kind are, in words ("3 lines not valid
// UTF-8, left out"), for the summary of a kind.
std::string problem_summary(const problem& p, int64_t count, unsigned char replacement = '?');

// "1 entry", "2 entries": count and the noun in the right number.
std::string count_of(int64_t n, const char* singular, const char* plural);
