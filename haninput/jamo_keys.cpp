// The 2-set jamo key layout, the compound-jamo tables and syllable assembly.
#include "haninput/jamo_keys.h"

// One record a key, in stored order.  Lower-case letters are the Shift
// layer: doubled consonants and the two Shift vowels.  A field that the
// key's classes never read is still filled where a value exists (ㅃ keeps
// ㅂ's final and ㅉ keeps ㅈ's, but neither is a final key).
constexpr jamo_key jamo_key_table[JAMO_KEY_COUNT] = {
    // key  initial  medial  final
    {'A', 0x2000, 0x0000, 17},  // ㅁ
    {'B', 0x0000, 0x0340, 0},   // ㅠ
    {'C', 0x4000, 0x0000, 25},  // ㅊ
    {'D', 0x3400, 0x0000, 23},  // ㅇ
    {'E', 0x1400, 0x0000, 8},   // ㄷ
    {'e', 0x1800, 0x0000, 0},   // ㄸ
    {'F', 0x1C00, 0x0000, 9},   // ㄹ
    {'G', 0x5000, 0x0000, 29},  // ㅎ
    {'H', 0x0000, 0x01A0, 0},   // ㅗ
    {'I', 0x0000, 0x00A0, 0},   // ㅑ
    {'J', 0x0000, 0x00E0, 0},   // ㅓ
    {'K', 0x0000, 0x0060, 0},   // ㅏ
    {'L', 0x0000, 0x03A0, 0},   // ㅣ
    {'M', 0x0000, 0x0360, 0},   // ㅡ
    {'N', 0x0000, 0x0280, 0},   // ㅜ
    {'O', 0x0000, 0x0080, 0},   // ㅐ
    {'o', 0x0000, 0x00C0, 0},   // ㅒ
    {'P', 0x0000, 0x0140, 0},   // ㅔ
    {'p', 0x0000, 0x0180, 0},   // ㅖ
    {'Q', 0x2400, 0x0000, 19},  // ㅂ
    {'q', 0x2800, 0x0000, 19},  // ㅃ
    {'R', 0x0800, 0x0000, 2},   // ㄱ
    {'r', 0x0C00, 0x0000, 3},   // ㄲ
    {'S', 0x1000, 0x0000, 5},   // ㄴ
    {'T', 0x2C00, 0x0000, 21},  // ㅅ
    {'t', 0x3000, 0x0000, 22},  // ㅆ
    {'U', 0x0000, 0x0160, 0},   // ㅕ
    {'V', 0x4C00, 0x0000, 28},  // ㅍ
    {'W', 0x3800, 0x0000, 24},  // ㅈ
    {'w', 0x3C00, 0x0000, 24},  // ㅉ
    {'X', 0x4800, 0x0000, 27},  // ㅌ
    {'Y', 0x0000, 0x0260, 0},   // ㅛ
    {'Z', 0x4400, 0x0000, 26},  // ㅋ
};
// A record left out would be filled with zeros: the last one must be there.
static_assert(jamo_key_table[JAMO_KEY_COUNT - 1].key == 'Z', "jamo_key_table holds JAMO_KEY_COUNT records");

// ㄱ ㄲ ㄴ ㄷ ㄸ ㄹ ㅁ ㅂ ㅃ ㅅ ㅆ ㅇ ㅈ ㅉ ㅊ ㅋ ㅌ ㅍ ㅎ
const char initial_keys[] = "RrSEeFAQqTtDWwCZXVG";
// ㅏ ㅑ ㅓ ㅕ ㅗ ㅛ ㅜ ㅠ ㅡ ㅣ ㅐ ㅒ ㅔ ㅖ
const char medial_keys[] = "KIJUHYNBMLOoPp";
// ㄱ ㄲ ㄴ ㄷ ㄹ ㅁ ㅂ ㅅ ㅆ ㅇ ㅈ ㅊ ㅋ ㅌ ㅍ ㅎ  (ㄸ ㅃ ㅉ end no syllable)
const char final_keys[] = "RrSEFAQTtDWCZXVG";

struct jamo_pair {
    uint16_t first;
    uint16_t second;
    uint16_t result;
};

// Result: the Johab medial code << 5.
static const jamo_pair compound_medials[] = {
    {'H', 'K', 0x01C0},  // ㅗ ㅏ → ㅘ (14)
    {'H', 'O', 0x01E0},  // ㅗ ㅐ → ㅙ (15)
    {'H', 'L', 0x0240},  // ㅗ ㅣ → ㅚ (18)
    {'N', 'J', 0x02A0},  // ㅜ ㅓ → ㅝ (21)
    {'N', 'P', 0x02C0},  // ㅜ ㅔ → ㅞ (22)
    {'N', 'L', 0x02E0},  // ㅜ ㅣ → ㅟ (23)
    {'M', 'L', 0x0380},  // ㅡ ㅣ → ㅢ (28)
};

// Result: the Johab final code, unshifted.
static const jamo_pair compound_finals[] = {
    {'R', 'T', 4},   // ㄱ ㅅ → ㄳ
    {'S', 'W', 6},   // ㄴ ㅈ → ㄵ
    {'S', 'G', 7},   // ㄴ ㅎ → ㄶ
    {'F', 'R', 10},  // ㄹ ㄱ → ㄺ
    {'F', 'A', 11},  // ㄹ ㅁ → ㄻ
    {'F', 'Q', 12},  // ㄹ ㅂ → ㄼ
    {'F', 'T', 13},  // ㄹ ㅅ → ㄽ
    {'F', 'X', 14},  // ㄹ ㅌ → ㄾ
    {'F', 'V', 15},  // ㄹ ㅍ → ㄿ
    {'F', 'G', 16},  // ㄹ ㅎ → ㅀ
    {'Q', 'T', 20},  // ㅂ ㅅ → ㅄ
};

// Fill codes of the three Johab fields, in place.
static const uint16_t INITIAL_FILL = 0x0400;  // initial code 1
static const uint16_t MEDIAL_FILL = 0x0040;   // medial code 2
static const uint16_t FINAL_FILL = 0x0001;    // final code 1

uint16_t jamo_bits(uint16_t key, int kind) {
    for (const jamo_key& k : jamo_key_table) {
        if (k.key != key) continue;
        switch (kind) {
        case 1: return k.initial_bits;
        case 2: return k.medial_bits;
        case 3: return k.final_code;
        default: return 0;
        }
    }
    return 0;
}

static uint16_t find_pair(const jamo_pair* table, int n, uint16_t first, uint16_t second) {
    for (int i = 0; i < n; i++)
        if (table[i].first == first && table[i].second == second) return table[i].result;
    return 0;
}

uint16_t compound_medial(uint16_t first, uint16_t second) {
    return find_pair(compound_medials, sizeof compound_medials / sizeof compound_medials[0], first, second);
}

uint16_t compound_final(uint16_t first, uint16_t second) {
    return find_pair(compound_finals, sizeof compound_finals / sizeof compound_finals[0], first, second);
}

// Whole-code membership: extended keys (above 255) and NUL never match.
static bool in_class(const char* keys, uint16_t key) {
    for (const char* p = keys; *p; p++)
        if (static_cast<unsigned char>(*p) == key) return true;
    return false;
}

bool is_initial_key(uint16_t key) { return in_class(initial_keys, key); }
bool is_medial_key(uint16_t key) { return in_class(medial_keys, key); }
bool is_final_key(uint16_t key) { return in_class(final_keys, key); }

// The first_ slots are read only when their partner slot is filled.
uint16_t assemble_syllable(uint16_t initial_key, uint16_t medial_key, uint16_t first_medial_key,
                           uint16_t final_key, uint16_t first_final_key) {
    uint16_t initial = initial_key == EMPTY_SLOT ? INITIAL_FILL : jamo_bits(initial_key, 1);
    uint16_t medial;
    if (medial_key == EMPTY_SLOT)
        medial = MEDIAL_FILL;
    else if (first_medial_key != EMPTY_SLOT)
        medial = compound_medial(first_medial_key, medial_key);
    else
        medial = jamo_bits(medial_key, 2);
    uint16_t final_field;
    if (final_key == EMPTY_SLOT)
        final_field = FINAL_FILL;
    else if (first_final_key != EMPTY_SLOT)
        final_field = compound_final(first_final_key, final_key);
    else
        final_field = jamo_bits(final_key, 3);
    return static_cast<uint16_t>(0x8000 | initial | medial | final_field);
}
