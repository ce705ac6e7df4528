// The index format and the offset rule: a plain byte-by-byte scan and a
// vectorised one (SSE2, or AVX2 where the CPU has it) that finds line
// breaks and bytes below 14 together and gives the same offsets.
#include "dict/format.h"

#include <climits>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// One store on a little-endian host, where the index's byte order is the
// host's own; byte by byte elsewhere.
static inline void store_le32(unsigned char* out, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(out, &v, 4);
#else
    out[0] = (unsigned char)(v);
    out[1] = (unsigned char)(v >> 8);
    out[2] = (unsigned char)(v >> 16);
    out[3] = (unsigned char)(v >> 24);
#endif
}

void put_index_offset(unsigned char* out, int32_t offset) {
    store_le32(out, uint32_t(offset));
}

void reset_offset_scanner(offset_scanner* s) {
    s->position = 0;
    s->line_length = 0;
}

static inline void emit(unsigned char*& out, int64_t position) {
    store_le32(out, uint32_t(uint64_t(position)));
    out += INDEX_ENTRY_SIZE;
}

static inline bool is_break(unsigned char c) { return c == 10 || c == 13; }

size_t scan_offsets_bytewise(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out) {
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
    s->line_length = l;
    return size_t(out - first) / INDEX_ENTRY_SIZE;
}

bool is_end_entry(const unsigned char* rest, size_t n) {
    if (n > END_ENTRY_MAX_BYTES) return false;
    for (size_t i = 0; i < n; i++)
        if (rest[i] > 13) return false;
    return true;
}

// ------------------------------------------------------ vectorised scan
// The text goes in blocks of 64 bytes.  For each block two bit masks are
// made (bit k for byte k): brk, the CR and LF bytes, and ignored, the
// bytes 0-9, 11 and 12.  Every other byte counts (is greater than 13).
// The line starts of the block follow from the masks and the carried
// line length.  The masks come from SSE2, or from AVX2 where the CPU has
// it (chosen at run time: the build targets plain x86-64).  The scan is
// bound by instructions, not by memory, so the wider vectors pay.

#ifdef __SSE2__

static inline int32_t saturated_add(int32_t l, int64_t more) {
    int64_t sum = int64_t(l) + more;
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// Index of the highest set bit of a nonzero mask.
static inline int highest_bit(uint64_t m) { return 63 - __builtin_clzll(m); }

// Bits of the H (byte > 13) mask that start a line: those whose nearest
// lower significant bit (H or B) is a break, or that have none and the
// block began at a line start.  Used when the block holds bytes that the
// rule ignores, which the shift formula cannot step over.
static inline uint64_t line_starts_stepping(uint64_t h, uint64_t b, bool at_start) {
    // Below the first H bit there are only breaks and ignored bytes, so
    // after a line start it always starts a line.
    uint64_t starts = at_start ? h & (0 - h) : 0;
    while (b) {
        uint64_t lowest_b = b & (0 - b);
        uint64_t above = h & ~((lowest_b << 1) - 1);  // lowest_b at bit 63: nothing above
        if (!above) break;
        uint64_t first_h = above & (0 - above);
        starts |= first_h;
        b &= ~(first_h - 1);  // the breaks before that start are used up
    }
    return starts;
}

// Writes the offsets base + k for the set bits k of starts.  The first
// three are stored whether they exist or not, so that a block with few
// line starts costs no unpredictable branch; out must have room for two
// entries past the last one counted.  HAVE_POPCNT: the caller's target
// has a popcount instruction (else the builtin is a library call).
template <bool HAVE_POPCNT>
static inline unsigned char* emit_starts(unsigned char* out, int64_t base, uint64_t starts) {
    const uint64_t top = uint64_t(1) << 63;  // keeps ctz defined for an empty mask
    uint64_t s1 = starts & (starts - 1);
    uint64_t s2 = s1 & (s1 - 1);
    uint32_t b = uint32_t(uint64_t(base));
    store_le32(out, b + uint32_t(__builtin_ctzll(starts | top)));
    store_le32(out + 4, b + uint32_t(__builtin_ctzll(s1 | top)));
    store_le32(out + 8, b + uint32_t(__builtin_ctzll(s2 | top)));
    uint64_t rest = s2 & (s2 - 1);
    if (HAVE_POPCNT) {
        int count = __builtin_popcountll(starts);
        for (unsigned char* more = out + 12; rest; rest &= rest - 1, more += INDEX_ENTRY_SIZE)
            store_le32(more, b + uint32_t(__builtin_ctzll(rest)));
        return out + INDEX_ENTRY_SIZE * count;
    }
    out += INDEX_ENTRY_SIZE * ((starts != 0) + (s1 != 0) + (s2 != 0));
    for (; rest; rest &= rest - 1) emit(out, base + __builtin_ctzll(rest));
    return out;
}

// Runs one block at position p through the rule, given its masks; updates
// l and returns out past the offsets written.
template <bool HAVE_POPCNT>
static inline unsigned char* block_step(uint64_t brk, uint64_t ignored, int64_t p, int32_t* l,
                                        unsigned char* out) {
    uint64_t starts;
    if (ignored == 0) {
        // Every byte is a break or counts: a byte starts a line when the
        // byte before it is a break.
        starts = ~brk & ((brk << 1) | (*l == 0 ? 1u : 0u));
        *l = brk ? int32_t(63 - highest_bit(brk)) : saturated_add(*l, 64);
    } else {
        uint64_t high = ~(brk | ignored);
        starts = line_starts_stepping(high, brk, *l == 0);
        if (brk) {
            int hb = highest_bit(brk);
            *l = hb == 63 ? 0 : int32_t(__builtin_popcountll(high >> (hb + 1)));
        } else {
            *l = saturated_add(*l, __builtin_popcountll(high));
        }
    }
    return emit_starts<HAVE_POPCNT>(out, p, starts);
}

// The break mask of 16 bytes, and their ignored bytes as a byte mask.
static inline unsigned sse2_masks(const unsigned char* d, __m128i* ignored) {
    const __m128i ten = _mm_set1_epi8(10);
    const __m128i thirteen = _mm_set1_epi8(13);
    const __m128i fourteen = _mm_set1_epi8(14);
    __m128i x = _mm_loadu_si128((const __m128i*)d);
    __m128i br = _mm_or_si128(_mm_cmpeq_epi8(x, ten), _mm_cmpeq_epi8(x, thirteen));
    __m128i below14 = _mm_subs_epu8(fourteen, x);  // nonzero exactly for bytes 0-13
    *ignored = _mm_andnot_si128(br, below14);
    return unsigned(_mm_movemask_epi8(br));
}

static inline uint64_t sse2_ignored_mask(__m128i ig, int shift) {
    __m128i is_ignored = _mm_xor_si128(_mm_cmpeq_epi8(ig, _mm_setzero_si128()), _mm_set1_epi8(-1));
    return uint64_t(unsigned(_mm_movemask_epi8(is_ignored))) << shift;
}

// Scans the whole 64-byte blocks of data[0..n); returns the bytes done.
static size_t scan_blocks_sse2(const unsigned char* data, size_t n, int64_t p, int32_t* l, unsigned char** out) {
    size_t i = 0;
    unsigned char* o = *out;
    int32_t length = *l;  // a local: the offsets stored through o could alias *l
    for (; i + 64 <= n; i += 64) {
        const unsigned char* d = data + i;
        __m128i ig0, ig1, ig2, ig3;
        uint64_t brk = uint64_t(sse2_masks(d, &ig0)) | uint64_t(sse2_masks(d + 16, &ig1)) << 16 |
                       uint64_t(sse2_masks(d + 32, &ig2)) << 32 | uint64_t(sse2_masks(d + 48, &ig3)) << 48;
        __m128i any = _mm_or_si128(_mm_or_si128(ig0, ig1), _mm_or_si128(ig2, ig3));
        uint64_t ignored = 0;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xffff)
            ignored = sse2_ignored_mask(ig0, 0) | sse2_ignored_mask(ig1, 16) |
                      sse2_ignored_mask(ig2, 32) | sse2_ignored_mask(ig3, 48);
        o = block_step<false>(brk, ignored, p + int64_t(i), &length, o);
    }
    *l = length;
    *out = o;
    return i;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define HAVE_AVX2_SCAN 1

// The scan asks for the bytes this far ahead of the block it is on, so
// that a block that starts a new page of the text (where the processor's
// own prefetching starts over) is already on its way (its figure:
// bench/kalmidx/README.md).
const size_t PREFETCH_AHEAD = 1024;

// The same with 32-byte vectors; only called when the CPU has AVX2, BMI1
// and POPCNT.
__attribute__((target("avx2,bmi,popcnt"))) static size_t scan_blocks_avx2(const unsigned char* data, size_t n,
                                                                          int64_t p, int32_t* l,
                                                                          unsigned char** out) {
    const __m256i ten = _mm256_set1_epi8(10);
    const __m256i thirteen = _mm256_set1_epi8(13);
    const __m256i fourteen = _mm256_set1_epi8(14);
    size_t i = 0;
    unsigned char* o = *out;
    int32_t length = *l;  // a local: the offsets stored through o could alias *l
    for (; i + 64 <= n; i += 64) {
        // (an address, never read: past the end of the text it is dropped)
        _mm_prefetch((const char*)(uintptr_t(data + i) + PREFETCH_AHEAD), _MM_HINT_T0);
        __m256i x0 = _mm256_loadu_si256((const __m256i*)(data + i));
        __m256i x1 = _mm256_loadu_si256((const __m256i*)(data + i + 32));
        __m256i br0 = _mm256_or_si256(_mm256_cmpeq_epi8(x0, ten), _mm256_cmpeq_epi8(x0, thirteen));
        __m256i br1 = _mm256_or_si256(_mm256_cmpeq_epi8(x1, ten), _mm256_cmpeq_epi8(x1, thirteen));
        __m256i ig0 = _mm256_andnot_si256(br0, _mm256_subs_epu8(fourteen, x0));  // nonzero: ignored
        __m256i ig1 = _mm256_andnot_si256(br1, _mm256_subs_epu8(fourteen, x1));
        uint64_t brk = uint64_t(unsigned(_mm256_movemask_epi8(br0))) |
                       uint64_t(unsigned(_mm256_movemask_epi8(br1))) << 32;
        uint64_t ignored = 0;
        __m256i any = _mm256_or_si256(ig0, ig1);
        if (!_mm256_testz_si256(any, any)) {
            __m256i zero = _mm256_setzero_si256();
            ignored = ~(uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ig0, zero)))) |
                        uint64_t(unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(ig1, zero)))) << 32);
        }
        o = block_step<true>(brk, ignored, p + int64_t(i), &length, o);
    }
    *l = length;
    *out = o;
    return i;
}
#endif

#endif  // __SSE2__

// ------------------------------------------------------ choice of scan

static int scan_kind = -1;  // -1: not chosen yet

int best_scan_kind() {
#ifdef HAVE_AVX2_SCAN
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                             __builtin_cpu_supports("popcnt");
    if (avx2) return SCAN_AVX2;
#endif
#ifdef __SSE2__
    return SCAN_SSE2;
#else
    return SCAN_BYTEWISE;
#endif
}

void use_scan_kind(int kind) {
    int best = best_scan_kind();
    scan_kind = kind < SCAN_BYTEWISE ? SCAN_BYTEWISE : kind > best ? best
                                                                   : kind;
}

void reset_scan_kind() { scan_kind = best_scan_kind(); }

int scan_kind_in_use() {
    if (scan_kind < 0) reset_scan_kind();
    return scan_kind;
}

size_t scan_offsets(offset_scanner* s, const unsigned char* data, size_t n, unsigned char* out) {
    unsigned char* o = out;
    int32_t l = s->line_length;
    size_t done = 0;
    switch (scan_kind_in_use()) {
#ifdef HAVE_AVX2_SCAN
    case SCAN_AVX2:
        done = scan_blocks_avx2(data, n, s->position, &l, &o);
        break;
#endif
#ifdef __SSE2__
    case SCAN_SSE2:
        done = scan_blocks_sse2(data, n, s->position, &l, &o);
        break;
#endif
    default:
        break;
    }
    s->position += int64_t(done);
    s->line_length = l;
    size_t count = size_t(o - out) / INDEX_ENTRY_SIZE;
    return count + scan_offsets_bytewise(s, data + done, n - done, o);
}
