// KS code to Johab code conversion and ASCII case folding.
#include "hancodes/codes.h"

#include <cstddef>
#include <cstring>

static constexpr johab_row_table make_johab_rows() {
    johab_row_table t{};
    for (unsigned lead = KS_TABLE_FIRST_LEAD; lead <= KS_TABLE_LAST_LEAD; ++lead)
        t.row[lead - 0x80] = &ks_johab_table[2 * (lead - KS_TABLE_FIRST_LEAD) * KS_ROW_LENGTH];
    for (unsigned lead = HANJA_FIRST_LEAD; lead <= HANJA_LAST_LEAD; ++lead)
        t.row[lead - 0x80] = &hanja_reading_table[2 * (lead - HANJA_FIRST_LEAD) * KS_ROW_LENGTH];
    return t;
}
constexpr johab_row_table johab_rows = make_johab_rows();

// Converts every KS code of a NUL-terminated string in place.  ASCII bytes
// and 0xFF stand alone; a byte 0x80-0xFE starts a two-byte code, decided on
// the bytes before conversion, so a converted trail below 0x80 is never
// taken for ASCII.  A lead byte right before the NUL is left as it is and
// nothing past the NUL is read.
void string_ks_to_johab(char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    span_ks_to_johab(text, n);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the lead masks take byte k of a word as its k-th byte");

// One bit for each of the eight bytes of w (bit k for byte k) that is a
// KS lead (is_ks_lead: 0x80-0xFE).  The top bits of the leads are gathered
// into one byte by a multiply whose partial products never overlap.
static inline uint32_t lead_bits_of_eight(uint64_t w) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t y = ~w;                                  // a byte 0xFF of w is a zero byte here
    const uint64_t ff = ~(((y & low7) + low7) | y | low7);  // 0x80 in each such byte, exactly
    const uint64_t leads = w & ~ff & ~low7;
    return uint32_t(((leads >> 7) * 0x0102040810204080ull) >> 56);
}

// The bytes a conversion block looks at together: one bit a byte in a
// 32-bit mask.
const size_t PAIRING_BLOCK = 32;

// The leads of a block (is_ks_lead bytes: bits of may_lead) that start a
// code, as the walk from the left pairs them: a lead takes the byte after
// it, whatever it is, so in each run of lead bytes every other byte from
// the run's first starts a code.  trail_first says the block's byte 0 is
// the trail of a code that started before it.  The runs whose first byte
// stands at an even place are found by the carry that byte's bit sends
// through the run when added to it.
static inline uint32_t code_starts(uint32_t may_lead, bool trail_first) {
    const uint32_t even = 0x55555555u;
    const uint32_t run_starts = may_lead & ~((may_lead << 1) | uint32_t(trail_first));
    const uint32_t in_even_runs = may_lead & ~(may_lead + (run_starts & even));
    return (in_even_runs & even) | (may_lead & ~in_even_runs & ~even);
}

// The lead bytes (is_ks_lead) among the count bytes at p (count at most
// PAIRING_BLOCK), one bit a byte; reads only those bytes.
static inline uint32_t block_leads(const unsigned char* p, size_t count) {
    uint32_t may_lead = 0;
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        uint64_t w;
        std::memcpy(&w, p + k, 8);
        may_lead |= lead_bits_of_eight(w) << k;
    }
    if (k == count) return may_lead;  // (a shift by the mask's width is no shift)
    uint64_t w = 0;                   // the last few bytes, one at a time and no further
    for (size_t j = 0; k + j < count; ++j) w |= uint64_t(p[k + j]) << (8 * j);
    return may_lead | lead_bits_of_eight(w) << k;
}

// The pairing of string_ks_to_johab over a known count of bytes, without a
// branch for each byte: a block of PAIRING_BLOCK bytes at a time, its
// leads found from one mask of its bytes (code_starts), and each code it
// starts converted on its own.  A dictionary line mixes codes with
// spaces and ASCII at random, and a walk that tested each byte mispredicted
// at most of those changes.  Each block's mask is taken from the bytes
// before any of them is converted; a code whose trail is the first byte
// of the next block is converted with its own block, after that block's
// mask is taken.
void span_ks_to_johab(char* text, size_t n) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    if (n < 2) return;
    // A lead at the last byte has no trail and stays as it is.
    const size_t last = n - 1;
    bool trail_first = false;
    uint32_t may_lead = block_leads(s, n < PAIRING_BLOCK ? n : PAIRING_BLOCK);
    for (size_t base = 0; base < last; base += PAIRING_BLOCK) {
        uint32_t starts = code_starts(may_lead, trail_first);
        trail_first = (starts >> (PAIRING_BLOCK - 1)) & 1;
        const size_t next = base + PAIRING_BLOCK;
        if (next < n) may_lead = block_leads(s + next, n - next < PAIRING_BLOCK ? n - next : PAIRING_BLOCK);
        if (last - base < PAIRING_BLOCK) starts &= (uint32_t(1) << (last - base)) - 1;
        while (starts) {
            unsigned char* p = s + base + __builtin_ctz(starts);
            starts &= starts - 1;
            if (const unsigned char* code = johab_code_of(p[0], p[1])) std::memcpy(p, code, 2);
        }
    }
}

// Upper-cases the ASCII letters a-z of a KS or Johab string in place.  A
// byte above 0x80 starts a two-byte code whose second byte is never folded;
// 0x80 itself stands alone (it is no lead byte of either code).
void upper_ascii(char* text) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    size_t length = 0;
    while (s[length] != 0) ++length;
    for (size_t i = 0; i < length; ++i) {
        if (is_folding_lead(s[i]))
            ++i;
        else if (s[i] >= 'a' && s[i] <= 'z')
            s[i] = static_cast<unsigned char>(s[i] - 0x20);
    }
}

namespace {

// Johab medial codes of the vowels ㅏ..ㅣ in Unicode order (the standard
// leaves 8-9, 16-17 and 24-25 unassigned).
const uint8_t medial_code_of_vowel[21] = {
    3,
    4,
    5,
    6,
    7,
    10,
    11,
    12,
    13,
    14,
    15,
    18,
    19,
    20,
    21,
    22,
    23,
    26,
    27,
    28,
    29,
};

}  // namespace

// Unicode orders syllables by initial (19), vowel (21) and final (28, the
// first "none"); the Johab initial codes run from 2, the final codes from
// 1 (none) with 18 skipped.
uint16_t johab_of_syllable(uint32_t ch) {
    if (ch < 0xAC00 || ch > 0xD7A3) return 0;
    const uint32_t s = ch - 0xAC00;
    const unsigned initial = s / (21 * 28) + 2;
    const unsigned medial = medial_code_of_vowel[s / 28 % 21];
    const unsigned t = s % 28;
    const unsigned final_code = t == 0 ? 1 : (t <= 16 ? t + 1 : t + 2);
    return static_cast<uint16_t>(0x8000 | initial << 10 | medial << 5 | final_code);
}

// Key codes of 255 and above are extended keys and pass unchanged.
uint16_t key_to_upper(uint16_t value) {
    return (value >= 'a' && value <= 'z') ? static_cast<uint16_t>(value - 0x20) : value;
}

uint16_t key_to_lower(uint16_t value) {
    return (value >= 'A' && value <= 'Z') ? static_cast<uint16_t>(value + 0x20) : value;
}
