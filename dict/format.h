// The index file format and the rule that decides which offsets go in it.
//
// An index file is a sequence of 32-bit little-endian signed integers and
// nothing else: integer n, at byte 4n, is the byte position in the
// dictionary text file of the first byte greater than 13 of line n.
//
// The offset rule, byte by byte, with p the position of the byte and l the
// count of bytes greater than 13 since the last line break:
//   - CR or LF: l = 0 (a break that ends the file starts no line, so it
//     gets no offset: an index never ends in an entry of nothing);
//   - a byte greater than 13: if l == 0, emit p; then l += 1;
//   - any other byte (0-9, 11, 12): nothing.
// Both CR and LF end a line here.  The rule needs no look at the end of
// the file, so a scan can be fed the file in blocks of any size without
// knowing its length in advance.
#pragma once
#include <cstddef>
#include <cstdint>

const int INDEX_ENTRY_SIZE = 4;  // bytes of one index integer

// A text file must be smaller than this for every offset to fit a signed
// 32-bit integer: 2 GiB, the first position that does not fit.
const int64_t MAX_TEXT_FILE_SIZE = int64_t(1) << 31;

// Stores offset at out[0..3], least significant byte first.
void put_index_offset(unsigned char* out, int32_t offset);
// The offset stored at in[0..3].  Inline: the search reads one for every
// probe straight from the index.
inline int32_t get_index_offset(const unsigned char* in) {
    uint32_t v = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    return int32_t(v);
}

// The state of one pass of the offset rule.  Plain data: copy it to fork a
// scan, zero it (reset_offset_scanner) to start one.
struct offset_scanner {
    int64_t position;     // p: position of the next byte to be fed
    int32_t line_length;  // l: bytes > 13 since the last line break (saturates at INT32_MAX)
};

void reset_offset_scanner(offset_scanner* s);  // p = 0, l = 0

// Entries of out that one scan call for n bytes needs: at most n / 2 + 1
// offsets (a line start needs a break before it, except possibly at the
// first byte), and two more that the vectorised scan may store past the
// last one it counts.
constexpr size_t max_offsets_for(size_t n) { return n / 2 + 3; }

// Feeds n bytes at position s->position through the offset rule and writes
// each offset emitted as INDEX_ENTRY_SIZE bytes (put_index_offset) to out,
// which must hold max_offsets_for(n) entries.  Returns the number of
// offsets written; out past them may have been overwritten.  Offsets are
// truncated to 32 bits: the caller keeps the text below
// MAX_TEXT_FILE_SIZE.  Vectorised where the host allows.
size_t scan_offsets(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out);

// How scan_offsets finds its blocks' breaks: the widest kind this build
// and CPU can run is used unless a test asks for a narrower one.
const int SCAN_BYTEWISE = 0;
const int SCAN_SSE2 = 1;
const int SCAN_AVX2 = 2;
int best_scan_kind();          // the widest kind this build and CPU can run; changes nothing
void use_scan_kind(int kind);  // kept within SCAN_BYTEWISE..best_scan_kind()
void reset_scan_kind();        // back to the best
int scan_kind_in_use();        // the kind scan_offsets uses now; changes nothing

// The same, one byte at a time: the rule as stated above.  Gives exactly
// the results of scan_offsets; kept as its reference and for tests.
size_t scan_offsets_bytewise(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out);

// Index builders before this rule wrote one more offset for a final CR or
// LF: an entry of nothing at the very end of the text.  True when the
// bytes from an index entry's offset to the end of the text, rest[0..n),
// are such an end: at most END_ENTRY_MAX_BYTES bytes, none above 13 (the
// entry reads as an empty line and nothing follows it).  Readers leave such
// a last entry out.
const size_t END_ENTRY_MAX_BYTES = 16;
bool is_end_entry(const unsigned char* rest, size_t n);
