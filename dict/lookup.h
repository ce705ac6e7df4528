// The entry reader, the headword cache and the binary search.
#pragma once
#include <cstdint>
#include "platform/platform.h"

const int LINE_BUFFER_SIZE = 3000;
const int HEADWORD_SIZE = 80;
const int DEFINITION_SIZE = 3000;
const int HEADWORD_CACHE_SLOTS = 100;

struct headword_cache_slot {
    int32_t entry;                  // entry whose headword the slot holds; -1 = empty
    char headword[HEADWORD_SIZE];   // as split_line left it
};

struct lookup_rec {
    char line_buffer[LINE_BUFFER_SIZE];   // kept bytes of the line last read, converted
    char headword[HEADWORD_SIZE];         // at most 79 bytes and a NUL
    char definition[DEFINITION_SIZE];     // at most 2998 bytes and a NUL
    int32_t entry_count;                  // index size / 4
    int32_t current_entry;                // entry last probed or read
    plat_file text_file;                  // the dictionary text file
    plat_file index_file;                 // the index file
    headword_cache_slot headword_cache[HEADWORD_CACHE_SLOTS];
};

extern lookup_rec lookup;
void reset_lookup();    // empty buffers, no files, count 0, cache emptied

// The number of entries of the open index over the open text: its size in
// bytes divided by 4, never more than an entry number can address
// (INT32_MAX), less a last entry that reads as an empty line at the very
// end of the text (indexes written before the final line break stopped
// getting an offset of its own end with one).  Moves both files'
// positions; changes nothing else.
int32_t count_entries();

void init_headword_cache();
void read_entry(int32_t n);
void fetch_headword(int32_t n);
int16_t find_entry(char* word);
void trim_spaces(char* text);
void split_line(char* headword_out, char* definition_out, const char* line);

// The comparison key of a dictionary line, shared with the tools that sort
// and check dictionaries: from the kept bytes of one KS line (bytes 14-255,
// at most LINE_BUFFER_SIZE - 1 of them, as read_entry keeps them) it makes
// exactly the headword find_entry compares: converted to Johab, split at
// settings.separator, upper-cased, leading and trailing spaces removed.
// kept_line is not changed, nor is the lookup record.
void comparison_key(const char* kept_line, char key[HEADWORD_SIZE]);

// Orders a search word against a headword as find_entry does: byte by byte
// as unsigned values, a string ending at its NUL, so a prefix comes first.
// Negative, zero or positive as word is less than, equal to or greater.
int compare_keys(const char* word, const char* headword);
