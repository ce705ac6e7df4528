// Hangul arriving as characters (an input method, a paste): the keys made
// of each character, and those keys through the automaton in either mode.
#include "haninput/typed_hangul.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "haninput/automaton.h"
#include "haninput/jamo_keys.h"
#include "platform/key_codes.h"
#include "jamo_oracle.h"

namespace {

// The keys as the layout letters (plain upper-case, Shift layer lower-case).
std::string letters(uint32_t ch) {
    uint16_t keys[TYPED_KEYS_MAX];
    size_t n = typed_hangul_keys(ch, keys);
    std::string s;
    for (size_t i = 0; i < n; i++) {
        EXPECT_GE(keys[i], KC_TYPED_JAMO);
        EXPECT_LT(keys[i], KC_TYPED_JAMO + KC_TYPED_JAMO_COUNT);
        s += (char)jamo_key_table[keys[i] - KC_TYPED_JAMO].key;
    }
    return s;
}

struct keys_case {
    char32_t ch;
    const char* keys;
};

const keys_case key_cases[] = {
    {U'가', "RK"},
    {U'학', "GKR"},
    {U'교', "RY"},
    {U'힣', "GLG"},
    {U'꽃', "rHC"},
    {U'왜', "DHO"},
    {U'뷁', "QNPFR"},
    {U'읽', "DLFR"},
    {U'넋', "SJRT"},
    {U'값', "RKQT"},
    {U'쌌', "tKt"},
    {U'의', "DML"},
    {U'뙤', "eHL"},
    {U'쪘', "wUt"},
    {U'얘', "Do"},
    {U'예', "Dp"},
    // compatibility jamo: simple, doubled, compound
    {U'ㄱ', "R"},
    {U'ㄲ', "r"},
    {U'ㄸ', "e"},
    {U'ㅃ', "q"},
    {U'ㅉ', "w"},
    {U'ㄳ', "RT"},
    {U'ㅀ', "FG"},
    {U'ㅄ', "QT"},
    {U'ㅎ', "G"},
    {U'ㅏ', "K"},
    {U'ㅘ', "HK"},
    {U'ㅢ', "ML"},
    {U'ㅣ', "L"},
    {U'ㅒ', "o"},
    // anything else gives no keys
    {U'a', ""},
    {U'1', ""},
    {U'學', ""},
    {U'\u3164', ""},  // the Hangul filler
    {U'\u3165', ""},
    {U'\u1100', ""},
    {U'\uABFF', ""},
    {U'\uD7A4', ""},  // old jamo, conjoining jamo, outside the syllables
    {U'\uFFFD', ""},
    {U'\U0001F600', ""},
};

TEST(TypedHangul, KeysOfEachCharacter) {
    for (const keys_case& c : key_cases) {
        SCOPED_TRACE(std::to_string((uint32_t)c.ch));
        EXPECT_EQ(letters(c.ch), c.keys);
    }
}

TEST(TypedHangul, NoKeysLeaveTheBufferAlone) {
    uint16_t keys[TYPED_KEYS_MAX] = {1, 2, 3, 4, 5};
    EXPECT_EQ(typed_hangul_keys(U'A', keys), 0u);
    EXPECT_EQ(keys[0], 1);
    EXPECT_EQ(keys[4], 5);
}

// Feeds the keys of every character of text, then Enter, and returns the
// Johab syllables committed; the keys passed on along the way come back as
// they are.  The mode before and after is checked by the caller.
std::vector<uint16_t> type(const std::u32string& text, uint16_t after = 13) {
    std::vector<uint16_t> out;
    auto take = [&](uint32_t r) {
        uint16_t commit = r & 0xFFFF;
        if (commit) out.push_back(commit);
        uint16_t pending = r >> 16;
        if (pending && !(pending & 0x8000)) out.push_back(pending);  // a key passed on
    };
    for (char32_t ch : text) {
        uint16_t keys[TYPED_KEYS_MAX];
        size_t n = typed_hangul_keys(ch, keys);
        for (size_t i = 0; i < n; i++) take(hangul_automaton(keys[i], 0));
    }
    take(hangul_automaton(after, 0));
    return out;
}

uint16_t syllable(char32_t ch) {
    uint32_t s = ch - 0xAC00;
    return oracle::johab(oracle::johab_initial(oracle::initials[s / 588]),
                         oracle::johab_medial(oracle::medials[s / 28 % 21]),
                         s % 28 ? oracle::johab_final(oracle::finals[s % 28 - 1]) : 1);
}

// Every syllable alone, in both modes: its keys give exactly it, and the
// mode stays as it was.
TEST(TypedHangul, EverySyllableComposesToItselfInEitherMode) {
    for (uint16_t mode : {0, 1}) {
        for (char32_t ch = 0xAC00; ch <= 0xD7A3; ch++) {
            reset_automaton_rec();
            automaton.hangul_mode = mode;
            std::vector<uint16_t> got = type(std::u32string(1, ch));
            std::vector<uint16_t> want = {syllable(ch), 13};
            ASSERT_EQ(got, want) << "U+" << std::hex << (uint32_t)ch << " mode " << mode;
            ASSERT_EQ(automaton.hangul_mode, mode);
            ASSERT_EQ(automaton.automaton_state, 0);
        }
    }
}

struct text_case {
    const char* name;
    std::u32string text;
    std::vector<uint16_t> want;  // before the Enter that ends every case
};

using oracle::johab;
const text_case text_cases[] = {
    {"two syllables", U"학교", {syllable(U'학'), syllable(U'교')}},
    {"a final that could join the next initial", U"갑시다", {syllable(U'갑'), syllable(U'시'), syllable(U'다')}},
    {"a compound final, then a syllable", U"닭이", {syllable(U'닭'), syllable(U'이')}},
    {"compound vowels and finals", U"뷁왜넋", {syllable(U'뷁'), syllable(U'왜'), syllable(U'넋')}},
    // As typed on the keys: a vowel after a syllable with a final takes the final.
    {"a syllable followed by a vowel", U"각ㅏ", {syllable(U'가'), syllable(U'가')}},
    {"a syllable without final followed by a vowel", U"가ㅏ", {syllable(U'가'), johab(1, 3, 1)}},
    {"a consonant alone", U"ㄱ", {johab(2, 2, 1)}},
    {"a compound consonant alone is its two keys", U"ㄳ", {johab(2, 2, 1), johab(11, 2, 1)}},
    {"a compound vowel alone", U"ㅘ", {johab(1, 14, 1)}},
    {"other characters type nothing", U"a學학", {syllable(U'학')}},
};

TEST(TypedHangul, TextComposesAsTypedOnTheKeys) {
    for (uint16_t mode : {0, 1}) {
        for (const text_case& c : text_cases) {
            SCOPED_TRACE(std::string(c.name) + (mode ? " (Hangul mode)" : " (English mode)"));
            reset_automaton_rec();
            automaton.hangul_mode = mode;
            std::vector<uint16_t> want = c.want;
            want.push_back(13);
            EXPECT_EQ(type(c.text), want);
            EXPECT_EQ(automaton.hangul_mode, mode);
        }
    }
}

// In English mode the next plain key finishes the typed syllable and comes
// after it unchanged; English letters then pass as before.
TEST(TypedHangul, EnglishKeysAfterTypedHangul) {
    reset_automaton_rec();
    std::vector<uint16_t> got = type(U"물", 'a');
    std::vector<uint16_t> want = {syllable(U'물'), 'a'};
    EXPECT_EQ(got, want);
    EXPECT_EQ(hangul_automaton('b', 0), uint32_t('b'));
    EXPECT_EQ(automaton.hangul_mode, 0);
    // F2 after typed Hangul finishes the syllable and switches as ever.
    reset_automaton_rec();
    uint16_t keys[TYPED_KEYS_MAX];
    size_t n = typed_hangul_keys(U'물', keys);
    for (size_t i = 0; i < n; i++) hangul_automaton(keys[i], 0);
    EXPECT_EQ(hangul_automaton(KC_F2, 0), uint32_t(syllable(U'물')));
    EXPECT_EQ(automaton.hangul_mode, 1);
}

}  // namespace
