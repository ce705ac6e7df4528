// The 2-set automaton: the state table row by row, Shift and Caps Lock,
// the mode switch, and properties of long random key streams.
#include "haninput/automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "haninput/jamo_keys.h"
#include "jamo_oracle.h"

namespace {

using oracle::johab;

// Syllables by Johab field codes (initial, medial, final; fills 1, 2, 1).
const uint16_t G = johab(2, 2, 1);        // ㄱ alone
const uint16_t GG = johab(3, 2, 1);       // ㄲ alone
const uint16_t N_ = johab(4, 2, 1);       // ㄴ alone
const uint16_t DD = johab(6, 2, 1);       // ㄸ alone
const uint16_t M_ = johab(8, 2, 1);       // ㅁ alone
const uint16_t BB = johab(10, 2, 1);      // ㅃ alone
const uint16_t SS = johab(12, 2, 1);      // ㅆ alone
const uint16_t JJ = johab(15, 2, 1);      // ㅉ alone
const uint16_t A = johab(1, 3, 1);        // ㅏ alone
const uint16_t YAE = johab(1, 6, 1);      // ㅒ alone
const uint16_t YE = johab(1, 12, 1);      // ㅖ alone
const uint16_t O = johab(1, 13, 1);       // ㅗ alone
const uint16_t WA_V = johab(1, 14, 1);    // ㅘ alone
const uint16_t OE_V = johab(1, 18, 1);    // ㅚ alone
const uint16_t I_ = johab(1, 29, 1);      // ㅣ alone
const uint16_t AG = johab(1, 3, 2);       // ㅏ with final ㄱ
const uint16_t AL = johab(1, 3, 9);       // ㅏ with final ㄹ
const uint16_t ALG = johab(1, 3, 10);     // ㅏ with final ㄺ
const uint16_t WAG_V = johab(1, 14, 2);   // ㅘ with final ㄱ
const uint16_t GA = johab(2, 3, 1);       // 가
const uint16_t GAK = johab(2, 3, 2);      // 각
const uint16_t GAKS = johab(2, 3, 4);     // 갃
const uint16_t GAN = johab(2, 3, 5);      // 간
const uint16_t GO = johab(2, 13, 1);      // 고
const uint16_t GWA = johab(2, 14, 1);     // 과
const uint16_t GWAN = johab(2, 14, 5);    // 관
const uint16_t NEO = johab(4, 7, 1);      // 너
const uint16_t NEOK = johab(4, 7, 2);     // 넉
const uint16_t NEOKS = johab(4, 7, 4);    // 넋
const uint16_t SA = johab(11, 3, 1);      // 사
const uint16_t DA = johab(5, 3, 1);       // 다
const uint16_t DAL = johab(5, 3, 9);      // 달
const uint16_t DALG = johab(5, 3, 10);    // 닭
const uint16_t O_ = johab(13, 13, 1);     // 오
const uint16_t WA = johab(13, 14, 1);     // 와
const uint16_t WAN = johab(13, 14, 5);    // 완
const uint16_t GYAE = johab(2, 6, 1);     // 걔
const uint16_t MA = johab(8, 3, 1);       // 마

const int SH = 1;   // right Shift held
const int LSH = 2;  // left Shift held

struct step {
    uint16_t key;
    int shift;
    uint16_t commit;
    uint16_t pending;
    uint8_t state;   // after the step
};

struct automaton_case {
    const char* name;
    uint16_t mode;           // hangul_mode before the first key
    std::vector<step> steps;
    uint16_t final_mode;
};

const automaton_case cases[] = {
    // state 0
    {"0: initial", 1, {{'R', 0, 0, G, 1}}, 1},
    {"0: medial", 1, {{'K', 0, 0, A, 2}}, 1},
    {"0: digit passes", 1, {{'1', 0, '1', 0, 0}}, 1},
    {"0: space, Backspace, Enter, Up pass", 1,
     {{' ', 0, ' ', 0, 0}, {8, 0, 8, 0, 0}, {13, 0, 13, 0, 0}, {327, 0, 327, 0, 0}}, 1},
    // state 1
    {"1: medial", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}}, 1},
    {"1: initial starts a new syllable", 1, {{'R', 0, 0, G, 1}, {'S', 0, G, N_, 1}}, 1},
    {"1: same initial twice", 1, {{'R', 0, 0, G, 1}, {'R', 0, G, G, 1}}, 1},
    {"1: Enter flushes", 1, {{'R', 0, 0, G, 1}, {13, 0, G, 13, 0}}, 1},
    // state 2
    {"2: final", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'S', 0, 0, GAN, 22}}, 1},
    {"2: shift-E is no final", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'E', SH, GA, DD, 1}}, 1},
    {"2: shift-Q and shift-W likewise", 1,
     {{'K', 0, 0, A, 2}, {'q', SH, A, BB, 1}, {'K', 0, 0, johab(10, 3, 1), 2}, {'W', LSH, johab(10, 3, 1), JJ, 1}}, 1},
    {"2: vowels that combine", 1, {{'D', 0, 0, johab(13, 2, 1), 1}, {'H', 0, 0, O_, 2}, {'K', 0, 0, WA, 21}}, 1},
    {"2: lone vowels that combine", 1, {{'H', 0, 0, O, 2}, {'K', 0, 0, WA_V, 21}}, 1},
    {"2: vowels that do not combine", 1, {{'K', 0, 0, A, 2}, {'K', 0, A, A, 2}}, 1},
    {"2: a then o is no compound", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'H', 0, GA, O, 2}}, 1},
    {"2: digit flushes", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'1', 0, GA, '1', 0}}, 1},
    {"2: Backspace flushes", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {8, 0, GA, 8, 0}}, 1},
    {"2: Up flushes", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {327, 0, GA, 327, 0}}, 1},
    // state 21
    {"21: final", 1,
     {{'R', 0, 0, G, 1}, {'H', 0, 0, GO, 2}, {'K', 0, 0, GWA, 21}, {'S', 0, 0, GWAN, 22}}, 1},
    {"21: final on a vowel-only compound", 1, {{'H', 0, 0, O, 2}, {'K', 0, 0, WA_V, 21}, {'R', 0, 0, WAG_V, 22}}, 1},
    {"21: shift-E starts a syllable", 1, {{'H', 0, 0, O, 2}, {'K', 0, 0, WA_V, 21}, {'E', SH, WA_V, DD, 1}}, 1},
    {"21: no triple vowel", 1, {{'H', 0, 0, O, 2}, {'L', 0, 0, OE_V, 21}, {'L', 0, OE_V, I_, 2}}, 1},
    {"21: Esc flushes", 1,
     {{'D', 0, 0, johab(13, 2, 1), 1}, {'H', 0, 0, O_, 2}, {'K', 0, 0, WA, 21}, {27, 0, WA, 27, 0}}, 1},
    // state 22
    {"22: finals that combine", 1,
     {{'S', 0, 0, N_, 1}, {'J', 0, 0, NEO, 2}, {'R', 0, 0, NEOK, 22}, {'T', 0, 0, NEOKS, 23}}, 1},
    {"22: final that does not combine", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {'R', 0, GAK, G, 1}}, 1},
    {"22: shifted t takes part in no compound", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {'T', SH, GAK, SS, 1}}, 1},
    {"22: vowel takes the final", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {'K', 0, GA, GA, 2}}, 1},
    {"22: vowel takes the final of a compound vowel", 1,
     {{'R', 0, 0, G, 1}, {'H', 0, 0, GO, 2}, {'K', 0, 0, GWA, 21}, {'S', 0, 0, GWAN, 22}, {'K', 0, GWA, johab(4, 3, 1), 2}}, 1},
    {"22: shift-Q starts a syllable", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {'Q', SH, GAK, BB, 1}}, 1},
    {"22: Enter flushes", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {13, 0, GAK, 13, 0}}, 1},
    {"22: final on a lone vowel, then a vowel", 1, {{'K', 0, 0, A, 2}, {'R', 0, 0, AG, 22}, {'K', 0, A, GA, 2}}, 1},
    // state 23
    {"23: vowel takes the second consonant", 1,
     {{'E', 0, 0, johab(5, 2, 1), 1}, {'K', 0, 0, DA, 2}, {'F', 0, 0, DAL, 22}, {'R', 0, 0, DALG, 23}, {'K', 0, DAL, GA, 2}}, 1},
    {"23: any consonant starts a syllable", 1,
     {{'E', 0, 0, johab(5, 2, 1), 1}, {'K', 0, 0, DA, 2}, {'F', 0, 0, DAL, 22}, {'R', 0, 0, DALG, 23}, {'R', 0, DALG, G, 1}}, 1},
    {"23: no compound of a compound", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {'T', 0, 0, GAKS, 23}, {'S', 0, GAKS, N_, 1}}, 1},
    {"23: shift-E starts a syllable", 1,
     {{'K', 0, 0, A, 2}, {'F', 0, 0, AL, 22}, {'R', 0, 0, ALG, 23}, {'E', SH, ALG, DD, 1}}, 1},
    {"23: vowel-only syllable keeps its first consonant", 1,
     {{'K', 0, 0, A, 2}, {'F', 0, 0, AL, 22}, {'R', 0, 0, ALG, 23}, {'K', 0, AL, GA, 2}}, 1},
    {"23: Down flushes", 1,
     {{'K', 0, 0, A, 2}, {'F', 0, 0, AL, 22}, {'R', 0, 0, ALG, 23}, {335, 0, ALG, 335, 0}}, 1},
    // Shift and Caps Lock: only the Shift flags choose the Shift layer
    {"shift r and shift R give the doubled consonant", 1, {{'r', SH, 0, GG, 1}, {'R', LSH, GG, GG, 1}}, 1},
    {"caps lock R and plain r give the plain consonant", 1, {{'R', 0, 0, G, 1}, {'r', 0, G, G, 1}}, 1},
    {"shift has no effect on other letters", 1, {{'A', SH, 0, M_, 1}, {'a', SH | LSH, M_, M_, 1}, {'k', SH, 0, MA, 2}}, 1},
    {"shift vowels", 1,
     {{'R', 0, 0, G, 1}, {'o', SH, 0, GYAE, 2}, {'P', SH, GYAE, YE, 2}, {'O', SH, YE, YAE, 2}, {'p', SH, YAE, YE, 2}}, 1},
    {"shift t and w", 1, {{'t', SH, 0, SS, 1}, {'w', 3, SS, JJ, 1}}, 1},
    {"lower-case keys assemble like upper-case", 1,
     {{'s', 0, 0, N_, 1}, {'j', 0, 0, NEO, 2}, {'r', 0, 0, NEOK, 22}, {'t', 0, 0, NEOKS, 23}}, 1},
    // F2 and English mode
    {"english passes keys unchanged", 0, {{'a', 0, 'a', 0, 0}, {'A', SH, 'A', 0, 0}, {8, 0, 8, 0, 0}, {327, 0, 327, 0, 0}}, 0},
    {"F2 from english, then hangul from state 0", 0, {{315, 0, 0, 0, 0}, {'K', 0, 0, A, 2}}, 1},
    {"F2 with nothing under composition", 1, {{315, 0, 0, 0, 0}, {'r', 0, 'r', 0, 0}}, 0},
    {"F2 finishes the syllable", 1, {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {315, 0, GA, 0, 0}, {'k', 0, 'k', 0, 0}}, 0},
    {"F2 twice starts hangul empty", 1,
     {{'R', 0, 0, G, 1}, {'K', 0, 0, GA, 2}, {'R', 0, 0, GAK, 22}, {315, 0, GAK, 0, 0}, {315, 0, 0, 0, 0}, {'K', 0, 0, A, 2}}, 1},
    {"shifted F2 switches too", 1, {{'H', 0, 0, O, 2}, {315, SH, O, 0, 0}}, 0},
    {"sa-jeon", 1,
     {{'T', 0, 0, johab(11, 2, 1), 1}, {'K', 0, 0, SA, 2}, {'W', 0, 0, johab(11, 3, 24), 22},
      {'J', 0, SA, johab(14, 7, 1), 2}, {'S', 0, 0, johab(14, 7, 5), 22}, {13, 0, johab(14, 7, 5), 13, 0}}, 1},
};

void expect_slots_match_state() {
    bool has_medial = automaton.medial_key != EMPTY_SLOT;
    bool has_first_medial = automaton.first_medial_key != EMPTY_SLOT;
    bool has_final = automaton.final_key != EMPTY_SLOT;
    bool has_first_final = automaton.first_final_key != EMPTY_SLOT;
    switch (automaton.automaton_state) {
    case 0:
        EXPECT_EQ(automaton.initial_key, EMPTY_SLOT);
        EXPECT_FALSE(has_medial || has_first_medial || has_final || has_first_final);
        break;
    case 1:
        EXPECT_NE(automaton.initial_key, EMPTY_SLOT);
        EXPECT_FALSE(has_medial || has_first_medial || has_final || has_first_final);
        break;
    case 2: EXPECT_TRUE(has_medial && !has_first_medial && !has_final && !has_first_final); break;
    case 21: EXPECT_TRUE(has_medial && has_first_medial && !has_final && !has_first_final); break;
    case 22: EXPECT_TRUE(has_medial && has_final && !has_first_final); break;
    case 23: EXPECT_TRUE(has_medial && has_final && has_first_final); break;
    default: ADD_FAILURE() << "state " << int(automaton.automaton_state);
    }
}

TEST(Automaton, StateTable) {
    for (const automaton_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_automaton_rec();
        automaton.hangul_mode = c.mode;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const step& s = c.steps[i];
            uint32_t r = hangul_automaton(s.key, s.shift);
            EXPECT_EQ(r & 0xFFFF, s.commit) << std::hex << "step " << i << " key " << s.key;
            EXPECT_EQ(r >> 16, s.pending) << std::hex << "step " << i << " key " << s.key;
            EXPECT_EQ(automaton.automaton_state, s.state) << "step " << i;
            if (automaton.hangul_mode) expect_slots_match_state();
        }
        EXPECT_EQ(automaton.hangul_mode, c.final_mode);
    }
}

TEST(Automaton, ResetsKeepTheMode) {
    reset_automaton_rec();
    EXPECT_EQ(automaton.hangul_mode, 0);
    EXPECT_EQ(hangul_automaton(315, 0), 0u);
    hangul_automaton('R', 0);
    hangul_automaton('K', 0);
    reset_automaton();
    EXPECT_EQ(automaton.hangul_mode, 1);
    EXPECT_EQ(automaton.automaton_state, 0);
    expect_slots_match_state();
    EXPECT_EQ(hangul_automaton('K', 0), uint32_t(A) << 16);
}

// ---------------------------------------------------------------- properties

// The keys a syllable was typed with, decoded from its Johab fields
// through the key tables; false when no slot contents give this code.
bool decode_syllable(uint16_t code, std::vector<uint16_t>& keys) {
    if (!(code & 0x8000)) return false;
    int ini = code >> 10 & 31, med = code >> 5 & 31, fin = code & 31;
    std::vector<uint16_t> out;
    auto find_key = [](bool (*cls)(uint16_t), int kind, uint16_t bits) -> uint16_t {
        for (const jamo_key& k : jamo_key_table)
            if (cls(k.key) && jamo_bits(k.key, kind) == bits) return k.key;
        return 0;
    };
    auto find_pair = [](bool (*cls)(uint16_t), uint16_t (*pair)(uint16_t, uint16_t), uint16_t bits,
                        std::vector<uint16_t>& o) {
        for (const jamo_key& a : jamo_key_table)
            for (const jamo_key& b : jamo_key_table)
                if (cls(a.key) && cls(b.key) && pair(a.key, b.key) == bits) {
                    o.push_back(a.key);
                    o.push_back(b.key);
                    return true;
                }
        return false;
    };
    if (ini != 1) {
        uint16_t k = find_key(is_initial_key, 1, static_cast<uint16_t>(ini << 10));
        if (!k) return false;
        out.push_back(k);
    }
    if (med == 2) {
        if (fin != 1 || ini == 1) return false;   // a lone consonant, never an empty syllable
    } else {
        uint16_t k = find_key(is_medial_key, 2, static_cast<uint16_t>(med << 5));
        if (k) out.push_back(k);
        else if (!find_pair(is_medial_key, compound_medial, static_cast<uint16_t>(med << 5), out)) return false;
    }
    if (fin != 1) {
        uint16_t k = find_key(is_final_key, 3, static_cast<uint16_t>(fin));
        if (k) out.push_back(k);
        else if (!find_pair(is_final_key, compound_final, static_cast<uint16_t>(fin), out)) return false;
    }
    keys.insert(keys.end(), out.begin(), out.end());
    return true;
}

uint16_t normalised(uint16_t key, int shift) {
    if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 32);
    if (shift && std::string("EOPQRTW").find(static_cast<char>(key)) != std::string::npos && key < 128)
        key = static_cast<uint16_t>(key + 32);
    return key;
}

// Feeds a random Hangul-mode stream; after every key, what came out
// (commits, keys passed on) followed by the syllable under composition
// must spell exactly the keys that went in.  Every value out is 0, a key
// code, or a syllable the tables can assemble.
void run_stream(unsigned seed, const std::string& non_jamo, size_t length) {
    std::mt19937 rng(seed);
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    reset_automaton_rec();
    automaton.hangul_mode = 1;
    std::vector<uint16_t> typed, out;
    for (size_t n = 0; n < length; n++) {
        uint16_t key;
        if (!non_jamo.empty() && rng() % 6 == 0)
            key = static_cast<unsigned char>(non_jamo[rng() % non_jamo.size()]);
        else
            key = static_cast<unsigned char>(letters[rng() % letters.size()]);
        if (rng() % 50 == 0) key = 327;   // an extended key now and then
        int shift = rng() % 4 == 0 ? static_cast<int>(rng() % 4) : 0;
        if (n + 1 == length) key = 13, shift = 0;
        typed.push_back(normalised(key, shift));

        uint32_t r = hangul_automaton(key, shift);
        uint16_t commit = r & 0xFFFF, pending = r >> 16;
        if (commit & 0x8000)
            ASSERT_TRUE(decode_syllable(commit, out)) << std::hex << "commit " << commit << " seed " << seed;
        else if (commit != 0) {
            ASSERT_LE(commit, 510);
            out.push_back(commit);
        }
        std::vector<uint16_t> seen = out;
        if (pending & 0x8000)
            ASSERT_TRUE(decode_syllable(pending, seen)) << std::hex << "pending " << pending << " seed " << seed;
        else if (pending != 0) {
            ASSERT_LE(pending, 510);
            ASSERT_FALSE(commit == 0) << "a key passed on always follows a finished syllable";
            out.push_back(pending);
            seen.push_back(pending);
        }
        ASSERT_EQ(seen, typed) << "seed " << seed << " after key " << n;
        expect_slots_match_state();
    }
    // Enter came last: nothing is left under composition.
    EXPECT_EQ(automaton.automaton_state, 0);
    EXPECT_EQ(out, typed);
}

TEST(Automaton, JamoStreamsThenEnterLoseNothing) {
    for (unsigned seed = 1; seed <= 40; seed++) run_stream(seed, "", 2000);
}

TEST(Automaton, MixedStreamsKeepKeyOrder) {
    for (unsigned seed = 100; seed <= 140; seed++) run_stream(seed, "1 ,.\x08\x1b", 2000);
}

}  // namespace
