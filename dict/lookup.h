// The entry reader, the headword cache and the binary search.
#pragma once
#include <cstdint>
#include "platform/platform.h"

const int LINE_BUFFER_SIZE = 3000;
const int HEADWORD_SIZE = 80;
const int DEFINITION_SIZE = 3000;
const int HEADWORD_CACHE_SLOTS = 100;

// The kept bytes of a line, the one rule every reader of a dictionary
// line follows (the entry reader, the search's probes, the preparation
// tool): a line runs from its offset up to the first CR, the end of the
// file or MAX_LINE_SCAN_BYTES bytes on, whichever comes first; bytes 0-12
// are dropped, bytes 14-255 kept, at most MAX_KEPT_BYTES
// of them (the line buffer less its NUL), and a longer line is cut
// between two characters, so one byte fewer is kept when the last would
// be a lead byte whose trail is cut off.  LF is a dropped byte here, so
// a line ended by LF alone runs into the next.
const int MAX_KEPT_BYTES = LINE_BUFFER_SIZE - 1;
// The most bytes of the text a line is read over, from its offset.  A
// real line keeps at most MAX_KEPT_BYTES and drops a few bytes between
// them (a TAB, the LF of its line end, every other byte of a text saved
// as UTF-16: twice MAX_KEPT_BYTES at most), so 64 KiB is ten times what
// any real line takes, while a hostile text whose line runs into a GiB of
// dropped bytes costs a read of 64 KiB for each entry read, not one of the
// rest of the file.
const int64_t MAX_LINE_SCAN_BYTES = 64 * 1024;
// 1 for the CR that ends a line, else 0.
inline int ends_line(unsigned char c) { return c == 13; }
// 1 for a byte a line keeps (above 13), else 0.
inline int is_kept_byte(unsigned char c) { return c > 13; }

// The headword limit: the split counts the headword's bytes, its
// separator included, and stops once HEADWORD_MAX_BYTES are counted, the
// most the headword buffer holds with its NUL.  So a separator at kept
// byte HEADWORD_CUT or later is never passed, and the entry shows no
// definition.
const int HEADWORD_MAX_BYTES = HEADWORD_SIZE - 1;
const int HEADWORD_CUT = HEADWORD_MAX_BYTES - 1;
// 1 once count bytes leave no room for one more byte and the NUL.
inline int headword_full(int count) { return count >= HEADWORD_MAX_BYTES; }

struct headword_cache_slot {
    int32_t entry;                 // entry whose headword the slot holds; -1 = empty
    char headword[HEADWORD_SIZE];  // as split_line left it
};

// The levels of the bisection whose headwords a search keeps beside the
// cache, by their place in it (top_probe_entries, top_probe_headwords).
// Every search of one dictionary starts with the same probes, and the
// cache cannot hold them: their entry numbers fall on a few slots (of
// 10,000 entries the first three probes, 4999, 2499 and 7499, share slot
// 99).  Ten levels are the
// first ten probes of every search, 1023 headwords in 86 KB.  They are
// made only from files held in memory (plat_file_bytes), whose bytes a
// search vouches for once it is done (bisect in lookup.cpp); a DOS
// program holds none, and keeps no level.
const int TOP_PROBE_LEVELS = PLAT_HAS_FILE_BYTES ? 10 : 0;
const int TOP_PROBE_PLACES = 1 << TOP_PROBE_LEVELS;

struct lookup_rec {
    char line_buffer[LINE_BUFFER_SIZE];  // kept bytes of the line last read, converted
    char headword[HEADWORD_SIZE];        // at most 79 bytes and a NUL
    char definition[DEFINITION_SIZE];    // at most 2998 bytes and a NUL
    int32_t entry_count;                 // index size / 4
    int32_t current_entry;               // entry last probed or read
    plat_file text_file;                 // the dictionary text file
    plat_file index_file;                // the index file
    const char* text_path;               // the paths they were opened by, to open
    const char* index_path;              // them again when they change
    headword_cache_slot headword_cache[HEADWORD_CACHE_SLOTS];
    // The probes at the places of the bisection's first TOP_PROBE_LEVELS
    // levels: place 1 the first probe, 2p and 2p + 1 the probes after
    // place p when the word is smaller and greater (place 0 is never
    // used).  Made by the searches, kept until the files are opened again.
    // The entries apart from the headwords, so that emptying the places
    // and asking whether one is made touch a few cache lines, not 86 KB.
    int32_t top_probe_entries[TOP_PROBE_PLACES];                // the entry at each place; -1 = not made
    char top_probe_headwords[TOP_PROBE_PLACES][HEADWORD_SIZE];  // its headword as split_line left it
    int32_t top_probes_count;                                   // entry_count and separator the places
    unsigned char top_probes_separator;                         // were made under
};

extern lookup_rec lookup;
// Empties the buffers, forgets the files (without closing them), sets the
// count and the current entry to 0 and empties the cache.
void reset_lookup();

// What open_dictionary found.
enum dictionary_open_result {
    DICTIONARY_OPEN = 0,      // both files open, entries counted, cache emptied
    DICTIONARY_NO_TEXT = 1,   // the text file did not open; the index was not tried
    DICTIONARY_NO_INDEX = 2,  // the index file did not open; the text file stays open
};
// Forgets the record's files (without closing them), then opens the
// dictionary text file and then the index file for reading into it; once both are open, sets entry_count
// (count_entries), empties the cache and the
// definition.  Keeps both paths (they must last as long as the record)
// for follow_file_changes.  Returns what it found; on a failure the files
// that did open stay in the record for close_dictionary.
int open_dictionary(const char* text_path, const char* index_path);
// Closes the index file and then the text file, each only if open, and
// forgets both; changes nothing else.
void close_dictionary();
// Step to the previous (next) entry: when current_entry has one before
// (after) it, moves there, read_entry's it and returns 1; else returns 0
// and moves nothing.  Each first takes the files as they are now
// (follow_file_changes); when they changed and there is no entry to move
// to, the entry the viewer stays on is read again from them.
int previous_entry();
int next_entry();

// The one check of a look-up (find_entry, previous_entry, next_entry),
// made once before it and never for each probe, and at no host call while
// the host's notices say neither file changed (plat_file_may_have_changed):
// when either dictionary file is no longer what was opened
// (plat_file_changed: another file at its path, or its size or
// modification time changed), both are closed
// and opened again by their paths, entry_count is counted again and the
// cache emptied, so the look-up reads the files as they are now, with
// nothing of what they held before.  current_entry is kept inside the
// entries (0 when there are none); with no entries line_buffer, headword
// and definition are emptied.  A file that cannot be opened again counts
// as missing: no entries, and the next look-up tries again.  Returns 1
// when the files were taken again, else 0 with nothing changed.
int follow_file_changes();

// The number of entries of the open index over the open text: its size in
// bytes divided by 4, never more than an entry number can address
// (INT32_MAX), less a last entry that reads as an empty line at the very
// end of the text (indexes written before the final line break stopped
// getting an offset of its own end with one).  Moves both files'
// positions; changes nothing else.
int32_t count_entries();

// Marks every cache slot empty (entry -1, headword ""); changes nothing else.
// The places of the bisection's first levels (top_probe_entries) stay.
void init_headword_cache();
// Marks every place of the bisection's first levels empty (entry -1), as
// opening the files does; changes nothing else.  A search forgets them by
// itself when the count of entries or the separator is no longer what
// they were made under; whoever opens other files into the record by
// hand, not through open_dictionary, must call it too.
void forget_top_probes();
// Reads entry n: its line (kept bytes) into line_buffer, converted to
// Johab, then split_line into headword and definition.  An n the index
// has no offset for reads an empty line.  Changes line_buffer, headword,
// definition and the two files' positions; not current_entry, not the cache.
void read_entry(int32_t n);
// The headword of entry n into headword: from its cache slot (n modulo
// HEADWORD_CACHE_SLOTS) when the slot holds n, else through read_entry,
// which also refills the slot.  A negative n is read and never cached.
void fetch_headword(int32_t n);
// Bisects the entries for word (Johab, upper-cased in place first) by
// compare_keys against the trimmed headwords.  Returns 0 when an entry's
// headword equals word, -1 otherwise (the nearest: the last entry
// probed).  Leaves current_entry on that entry with headword (trimmed)
// and definition read, and fills cache slots with the probed headwords
// (and the places of the first levels, top_probe_entries, with theirs).
// It first takes the files as they are now (follow_file_changes); with no
// entries it then returns -1 and changes nothing else but word.
int16_t find_entry(char* word);
// Removes leading and trailing spaces (0x20 only) of text in place.
void trim_spaces(char* text);
// Splits one converted line at the first settings.separator that stands
// as a one-byte character (a byte from 0x80 up and the byte after it are
// one code, never the separator): the bytes before it into headword_out
// (upper-cased, at most HEADWORD_MAX_BYTES counted with the separator),
// those after it into definition_out (at most DEFINITION_SIZE - 1); bytes
// 1-13 count for neither.  Rewrites both outputs whatever the line;
// changes nothing else.
void split_line(char* headword_out, char* definition_out, const char* line);

// The comparison key of a dictionary line, shared with the tools that sort
// and check dictionaries: from the kept bytes of one KS line (at most
// MAX_KEPT_BYTES of them are looked at) it makes exactly the headword
// find_entry compares: converted to Johab, split at separator, upper-cased,
// leading and trailing spaces removed.  Writes only key: kept_line, the
// settings and the lookup record are not changed.
void comparison_key(const char* kept_line, char key[HEADWORD_SIZE], unsigned char separator);
// The same at settings.separator, the viewer's own.
void comparison_key(const char* kept_line, char key[HEADWORD_SIZE]);

// Orders a search word against a headword as find_entry does: byte by byte
// as unsigned values, a string ending at its NUL, so a prefix comes first.
// Negative, zero or positive as word is less than, equal to or greater.
// Changes nothing.
int compare_keys(const char* word, const char* headword);
