// The index format and the offset rule: a plain byte-by-byte scan and a
// vectorised one that finds line breaks and bytes below 14 sixteen at a
// time and gives the same offsets.
#include "dict/format.h"

#include <climits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void put_index_offset(unsigned char* out, int32_t offset)
{
    uint32_t v = uint32_t(offset);
    out[0] = (unsigned char)(v);
    out[1] = (unsigned char)(v >> 8);
    out[2] = (unsigned char)(v >> 16);
    out[3] = (unsigned char)(v >> 24);
}

int32_t get_index_offset(const unsigned char* in)
{
    uint32_t v = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
    return int32_t(v);
}

void reset_offset_scanner(offset_scanner* s)
{
    s->position = 0;
    s->line_length = 0;
    s->last_byte = -1;
}

static inline void emit(unsigned char*& out, int64_t position)
{
    put_index_offset(out, int32_t(uint32_t(uint64_t(position))));
    out += INDEX_ENTRY_SIZE;
}

static inline bool is_break(unsigned char c) { return c == 10 || c == 13; }

size_t scan_offsets_bytewise(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out)
{
    unsigned char* const first = out;
    int64_t p = s->position;
    int32_t l = s->line_length;
    for (size_t i = 0; i < n; i++, p++) {
        unsigned char c = data[i];
        if (is_break(c)) {
            l = 0;
        } else if (c > 13) {
            if (l == 0) emit(out, p);
            if (l < INT32_MAX) l++;
        }
    }
    s->position = p;
    if (n > 0) s->last_byte = data[n - 1];
    s->line_length = l;
    return size_t(out - first) / INDEX_ENTRY_SIZE;
}

size_t finish_offset_scan(const offset_scanner* s, unsigned char* out)
{
    if (s->last_byte == 10 || s->last_byte == 13) {
        emit(out, s->position - 1);
        return 1;
    }
    return 0;
}

#ifdef __SSE2__

static inline int32_t saturated_add(int32_t l, int64_t more)
{
    int64_t sum = int64_t(l) + more;
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// Index of the highest set bit of a nonzero mask.
static inline int highest_bit(uint64_t m) { return 63 - __builtin_clzll(m); }

// Bits of the H (byte > 13) mask that start a line: those whose nearest
// lower significant bit (H or B) is a break, or that have none and the
// block began at a line start.  Used when the block holds bytes that the
// rule ignores (0-9, 11, 12), which the shift formula cannot step over.
static uint64_t line_starts_stepping(uint64_t h, uint64_t b, bool at_start)
{
    // Below the first H bit there are only breaks and ignored bytes, so
    // after a line start it always starts a line.
    uint64_t starts = at_start ? h & (0 - h) : 0;
    while (b) {
        uint64_t lowest_b = b & (0 - b);
        uint64_t above = h & ~((lowest_b << 1) - 1);   // lowest_b at bit 63: nothing above
        if (!above) break;
        uint64_t first_h = above & (0 - above);
        starts |= first_h;
        b &= ~(first_h - 1);    // the breaks before that start are used up
    }
    return starts;
}

size_t scan_offsets(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out)
{
    unsigned char* const first = out;
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i thirteen = _mm_set1_epi8(13);
    int64_t p = s->position;
    int32_t l = s->line_length;
    size_t i = 0;
    for (; i + 64 <= n; i += 64, p += 64) {
        uint64_t low = 0, brk = 0;     // bit k: byte i+k is <= 13, is CR or LF
        for (int k = 0; k < 4; k++) {
            __m128i x = _mm_loadu_si128((const __m128i*)(data + i + 16 * k));
            __m128i le13 = _mm_cmpeq_epi8(_mm_max_epu8(x, thirteen), thirteen);
            __m128i br = _mm_or_si128(_mm_cmpeq_epi8(x, ten), _mm_cmpeq_epi8(x, thirteen));
            low |= uint64_t(unsigned(_mm_movemask_epi8(le13))) << (16 * k);
            brk |= uint64_t(unsigned(_mm_movemask_epi8(br))) << (16 * k);
        }
        uint64_t high = ~low;
        uint64_t ignored = low & ~brk;
        uint64_t starts;
        if (ignored == 0) {
            // Every byte is a break or counts: a byte starts a line when
            // the byte before it is a break.
            starts = high & ((brk << 1) | (l == 0 ? 1u : 0u));
            if (brk)
                l = int32_t(63 - highest_bit(brk));
            else
                l = saturated_add(l, 64);
        } else {
            starts = line_starts_stepping(high, brk, l == 0);
            if (brk) {
                int hb = highest_bit(brk);
                l = hb == 63 ? 0 : int32_t(__builtin_popcountll(high >> (hb + 1)));
            } else {
                l = saturated_add(l, __builtin_popcountll(high));
            }
        }
        while (starts) {
            emit(out, p + __builtin_ctzll(starts));
            starts &= starts - 1;
        }
    }
    s->position = p;
    s->line_length = l;
    if (i > 0) s->last_byte = data[i - 1];
    size_t count = size_t(out - first) / INDEX_ENTRY_SIZE;
    return count + scan_offsets_bytewise(s, data + i, n - i, out);
}

#else

size_t scan_offsets(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out)
{
    return scan_offsets_bytewise(s, data, n, out);
}

#endif
