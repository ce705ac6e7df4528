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

void init_headword_cache();
void read_entry(int32_t n);
void fetch_headword(int32_t n);
int16_t find_entry(char* word);
void trim_spaces(char* text);
void split_line(char* headword_out, char* definition_out, const char* line);
