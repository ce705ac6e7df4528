// The 2-set automaton: the state table row by row, written as keys in and
// Hangul out, Shift and Caps Lock, the mode switch, and properties of long
// random key streams.
#include "haninput/automaton.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "haninput/jamo_keys.h"
#include "platform/key_codes.h"
#include "tests/support/johab_utf8.h"

namespace {

// Keys as typed: a character stands for its own key, <BS>, <Enter>,
// <Esc>, <F2>, <Up> and <Down> for those keys; "rshift+" and "lshift+"
// before a key hold the right or the left Shift while it is read.  Upper
// and lower case are the keys as they arrive (Caps Lock gives upper case
// without Shift).
struct typed_key {
    // Either a one-byte character or one of the KC_ values. Letters keep the case they were
    // written in, since the automaton has to cope with both.
    uint16_t code;
    // Bit 0 is the right Shift and bit 1 the left, so "rshift+lshift+a" gives 3. The value goes to
    // hangul_automaton as it is.
    int shift;
};

// Read in both directions: parse_key turns a name into its code and shown turns a code back into
// its name, so one entry here serves both the key column and the two output columns of the table.
const struct {
    const char* name;
    uint16_t code;
} key_names[] = {
    {"<BS>", KC_BACKSPACE},
    {"<Enter>", KC_ENTER},
    {"<Esc>", KC_ESC},
    {"<F2>", KC_F2},
    {"<Up>", KC_UP},
    {"<Down>", KC_DOWN},
};

// Strips the Shift prefixes first, then tries the named keys, then a single character. Code 0
// means "not found yet", so no key in the table can have the value 0.
typed_key parse_key(std::string k) {
    typed_key t{0, 0};
    for (;;) {
        // With a start position of 0, rfind matches only at the front of the string, which makes
        // this a prefix test.
        if (k.rfind("rshift+", 0) == 0) t.shift |= 1;
        else if (k.rfind("lshift+", 0) == 0) t.shift |= 2;
        else break;
        // Both prefixes are seven characters long, so one cut serves either. The loop then looks
        // again, which lets the two be combined in any order.
        k = k.substr(7);
    }
    for (const auto& n : key_names)
        if (k == n.name) t.code = n.code;
    // The cast keeps a byte above 0x7F from being sign-extended into a value with its high byte
    // set.
    if (t.code == 0 && k.size() == 1) t.code = (unsigned char)k[0];
    // ADD_FAILURE records the failure without leaving the function, so the caller still receives
    // code 0 and the remaining steps run.
    if (t.code == 0) ADD_FAILURE() << "no such key in the table: " << k;
    return t;
}

// What the automaton hands back, as the tables write it: nothing, a
// syllable or jamo in Hangul, or a key passed on in the notation above.
std::string shown(uint16_t code) {
    // The order of the tests matters: 0 is "nothing", a set top bit marks a Johab code, and only
    // what remains can be a key.
    if (code == 0) return "";
    if (code & 0x8000) return johab_utf8(code);
    for (const auto& n : key_names)
        if (code == n.code) return n.name;
    if (code >= 0x20 && code < 0x7F) return std::string(1, (char)code);
    // No table entry is written this way, so an unexpected key code fails the comparison and its
    // number appears in the message.
    return "<key " + std::to_string(code) + ">";
}

// One key and what must follow from it. A key that ends a syllable fills both outputs: "1" after 가
// gives commit "가" and pending "1". With nothing under composition the key itself moves to commit
// and pending stays empty. Each step continues from the state the step before it left.
struct step {
    const char* key;
    const char* commit;   // the syllable finished by the key, or the key passed on
    const char* pending;  // under composition after the key, or the key passed on after commit
    int state;            // automaton_state after the key
};

struct automaton_case {
    const char* name;
    uint16_t mode;  // hangul_mode before the first key
    std::vector<step> steps;
    // Differs from mode when the steps hold an odd number of F2 keys, since each one toggles
    // between 0 and 1.
    uint16_t final_mode;
};

// The number before a case name is the state in which its last key arrives; the earlier steps only
// lead there. For example, "22: vowel takes the final" types R, K, R to reach 각. The next K then
// commits 가, and the final ㄱ becomes the initial of a new 가, back in state 2.
const automaton_case cases[] = {
    // state 0
    {"0: initial", 1, {{"R", "", "ㄱ", 1}}, 1},
    {"0: medial", 1, {{"K", "", "ㅏ", 2}}, 1},
    {"0: digit passes", 1, {{"1", "1", "", 0}}, 1},
    {"0: space, Backspace, Enter, Up pass", 1, {{" ", " ", "", 0}, {"<BS>", "<BS>", "", 0}, {"<Enter>", "<Enter>", "", 0}, {"<Up>", "<Up>", "", 0}}, 1},
    // state 1
    {"1: medial", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}}, 1},
    {"1: initial starts a new syllable", 1, {{"R", "", "ㄱ", 1}, {"S", "ㄱ", "ㄴ", 1}}, 1},
    {"1: same initial twice", 1, {{"R", "", "ㄱ", 1}, {"R", "ㄱ", "ㄱ", 1}}, 1},
    {"1: Enter flushes", 1, {{"R", "", "ㄱ", 1}, {"<Enter>", "ㄱ", "<Enter>", 0}}, 1},
    // state 2
    {"2: final", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"S", "", "간", 22}}, 1},
    {"2: shift-E is no final", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"rshift+E", "가", "ㄸ", 1}}, 1},
    {"2: shift-Q and shift-W likewise", 1, {{"K", "", "ㅏ", 2}, {"rshift+q", "ㅏ", "ㅃ", 1}, {"K", "", "빠", 2}, {"lshift+W", "빠", "ㅉ", 1}}, 1},
    {"2: vowels that combine", 1, {{"D", "", "ㅇ", 1}, {"H", "", "오", 2}, {"K", "", "와", 21}}, 1},
    {"2: lone vowels that combine", 1, {{"H", "", "ㅗ", 2}, {"K", "", "ㅘ", 21}}, 1},
    {"2: vowels that do not combine", 1, {{"K", "", "ㅏ", 2}, {"K", "ㅏ", "ㅏ", 2}}, 1},
    {"2: a then o is no compound", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"H", "가", "ㅗ", 2}}, 1},
    {"2: digit flushes", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"1", "가", "1", 0}}, 1},
    {"2: Backspace flushes", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"<BS>", "가", "<BS>", 0}}, 1},
    {"2: Up flushes", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"<Up>", "가", "<Up>", 0}}, 1},
    // state 21
    {"21: final", 1, {{"R", "", "ㄱ", 1}, {"H", "", "고", 2}, {"K", "", "과", 21}, {"S", "", "관", 22}}, 1},
    {"21: final on a vowel-only compound", 1, {{"H", "", "ㅗ", 2}, {"K", "", "ㅘ", 21}, {"R", "", "ㅘㄱ", 22}}, 1},
    {"21: shift-E starts a syllable", 1, {{"H", "", "ㅗ", 2}, {"K", "", "ㅘ", 21}, {"rshift+E", "ㅘ", "ㄸ", 1}}, 1},
    {"21: no triple vowel", 1, {{"H", "", "ㅗ", 2}, {"L", "", "ㅚ", 21}, {"L", "ㅚ", "ㅣ", 2}}, 1},
    {"21: Esc flushes", 1, {{"D", "", "ㅇ", 1}, {"H", "", "오", 2}, {"K", "", "와", 21}, {"<Esc>", "와", "<Esc>", 0}}, 1},
    // state 22
    {"22: finals that combine", 1, {{"S", "", "ㄴ", 1}, {"J", "", "너", 2}, {"R", "", "넉", 22}, {"T", "", "넋", 23}}, 1},
    {"22: final that does not combine", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"R", "각", "ㄱ", 1}}, 1},
    {"22: shifted t takes part in no compound", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"rshift+T", "각", "ㅆ", 1}}, 1},
    {"22: vowel takes the final", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"K", "가", "가", 2}}, 1},
    {"22: vowel takes the final of a compound vowel", 1, {{"R", "", "ㄱ", 1}, {"H", "", "고", 2}, {"K", "", "과", 21}, {"S", "", "관", 22}, {"K", "과", "나", 2}}, 1},
    {"22: shift-Q starts a syllable", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"rshift+Q", "각", "ㅃ", 1}}, 1},
    {"22: Enter flushes", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"<Enter>", "각", "<Enter>", 0}}, 1},
    {"22: final on a lone vowel, then a vowel", 1, {{"K", "", "ㅏ", 2}, {"R", "", "ㅏㄱ", 22}, {"K", "ㅏ", "가", 2}}, 1},
    // state 23
    {"23: vowel takes the second consonant", 1, {{"E", "", "ㄷ", 1}, {"K", "", "다", 2}, {"F", "", "달", 22}, {"R", "", "닭", 23}, {"K", "달", "가", 2}}, 1},
    {"23: any consonant starts a syllable", 1, {{"E", "", "ㄷ", 1}, {"K", "", "다", 2}, {"F", "", "달", 22}, {"R", "", "닭", 23}, {"R", "닭", "ㄱ", 1}}, 1},
    {"23: no compound of a compound", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"T", "", "갃", 23}, {"S", "갃", "ㄴ", 1}}, 1},
    {"23: shift-E starts a syllable", 1, {{"K", "", "ㅏ", 2}, {"F", "", "ㅏㄹ", 22}, {"R", "", "ㅏㄺ", 23}, {"rshift+E", "ㅏㄺ", "ㄸ", 1}}, 1},
    {"23: vowel-only syllable keeps its first consonant", 1, {{"K", "", "ㅏ", 2}, {"F", "", "ㅏㄹ", 22}, {"R", "", "ㅏㄺ", 23}, {"K", "ㅏㄹ", "가", 2}}, 1},
    {"23: Down flushes", 1, {{"K", "", "ㅏ", 2}, {"F", "", "ㅏㄹ", 22}, {"R", "", "ㅏㄺ", 23}, {"<Down>", "ㅏㄺ", "<Down>", 0}}, 1},
    // Shift and Caps Lock: only the Shift flags choose the Shift layer
    {"shift r and shift R give the doubled consonant", 1, {{"rshift+r", "", "ㄲ", 1}, {"lshift+R", "ㄲ", "ㄲ", 1}}, 1},
    {"caps lock R and plain r give the plain consonant", 1, {{"R", "", "ㄱ", 1}, {"r", "ㄱ", "ㄱ", 1}}, 1},
    {"shift has no effect on other letters", 1, {{"rshift+A", "", "ㅁ", 1}, {"rshift+lshift+a", "ㅁ", "ㅁ", 1}, {"rshift+k", "", "마", 2}}, 1},
    {"shift vowels", 1, {{"R", "", "ㄱ", 1}, {"rshift+o", "", "걔", 2}, {"rshift+P", "걔", "ㅖ", 2}, {"rshift+O", "ㅖ", "ㅒ", 2}, {"rshift+p", "ㅒ", "ㅖ", 2}}, 1},
    {"shift t and w", 1, {{"rshift+t", "", "ㅆ", 1}, {"rshift+lshift+w", "ㅆ", "ㅉ", 1}}, 1},
    {"lower-case keys assemble like upper-case", 1, {{"s", "", "ㄴ", 1}, {"j", "", "너", 2}, {"r", "", "넉", 22}, {"t", "", "넋", 23}}, 1},
    // F2 and English mode
    {"english passes keys unchanged", 0, {{"a", "a", "", 0}, {"rshift+A", "A", "", 0}, {"<BS>", "<BS>", "", 0}, {"<Up>", "<Up>", "", 0}}, 0},
    {"F2 from english, then hangul from state 0", 0, {{"<F2>", "", "", 0}, {"K", "", "ㅏ", 2}}, 1},
    {"F2 with nothing under composition", 1, {{"<F2>", "", "", 0}, {"r", "r", "", 0}}, 0},
    {"F2 finishes the syllable", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"<F2>", "가", "", 0}, {"k", "k", "", 0}}, 0},
    {"F2 twice starts hangul empty", 1, {{"R", "", "ㄱ", 1}, {"K", "", "가", 2}, {"R", "", "각", 22}, {"<F2>", "각", "", 0}, {"<F2>", "", "", 0}, {"K", "", "ㅏ", 2}}, 1},
    {"shifted F2 switches too", 1, {{"H", "", "ㅗ", 2}, {"rshift+<F2>", "ㅗ", "", 0}}, 0},
    {"sa-jeon", 1, {{"T", "", "ㅅ", 1}, {"K", "", "사", 2}, {"W", "", "샂", 22}, {"J", "사", "저", 2}, {"S", "", "전", 22}, {"<Enter>", "전", "<Enter>", 0}}, 1},
};

// Ties the state number to the key slots that must be filled: 1 has an initial only, 2 a single
// vowel, 21 a compound vowel, 22 a single final, 23 a compound final. From state 2 on the initial
// is left unchecked, because a syllable may start with its vowel, as ㅏ does.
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
    // The first vowel slot is not checked here or in state 23, since a final can follow a single
    // vowel (간) or a compound one (관).
    case 22: EXPECT_TRUE(has_medial && has_final && !has_first_final); break;
    case 23: EXPECT_TRUE(has_medial && has_final && has_first_final); break;
    default: ADD_FAILURE() << "state " << int(automaton.automaton_state);
    }
}

TEST(Automaton, StateTable) {
    for (const automaton_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_automaton_rec();
        // Must come after reset_automaton_rec, which leaves the mode at 0; set before it, the
        // Hangul cases would run in English mode.
        automaton.hangul_mode = c.mode;
        for (size_t i = 0; i < c.steps.size(); i++) {
            const step& s = c.steps[i];
            const typed_key k = parse_key(s.key);
            // Two results share one value: the low 16 bits hold the commit, the high 16 bits what
            // is pending.
            uint32_t r = hangul_automaton(k.code, k.shift);
            EXPECT_EQ(shown(r & 0xFFFF), s.commit) << "step " << i << " key " << s.key;
            EXPECT_EQ(shown(r >> 16), s.pending) << "step " << i << " key " << s.key;
            EXPECT_EQ(int(automaton.automaton_state), s.state) << "step " << i << " key " << s.key;
            // Skipped once F2 has led to English. The "F2 twice" case covers that gap: if 각
            // survived the switch, the following K would commit 가 instead of giving a lone ㅏ.
            if (automaton.hangul_mode) expect_slots_match_state();
        }
        EXPECT_EQ(automaton.hangul_mode, c.final_mode);
    }
}

// Sets the two resets apart: after reset_automaton_rec the mode is 0, while reset_automaton drops
// the syllable under composition and leaves the mode at 1.
TEST(Automaton, ResetsKeepTheMode) {
    reset_automaton_rec();
    EXPECT_EQ(automaton.hangul_mode, 0);
    // With nothing under composition F2 has no syllable to finish, and the key itself is not
    // passed on, so both halves are 0.
    EXPECT_EQ(hangul_automaton(KC_F2, 0), 0u);
    hangul_automaton('R', 0);
    hangul_automaton('K', 0);
    reset_automaton();
    EXPECT_EQ(automaton.hangul_mode, 1);
    EXPECT_EQ(automaton.automaton_state, 0);
    expect_slots_match_state();
    // Shows that 가 is really gone. Had it stayed, this K would commit 가; had only its ㄱ stayed,
    // the pending syllable would be 가 again.
    const uint32_t r = hangul_automaton('K', 0);
    EXPECT_EQ(shown(r & 0xFFFF), "");
    EXPECT_EQ(shown(r >> 16), "ㅏ");
}

// ---------------------------------------------------------------- properties

// The keys a syllable was typed with, decoded from its Johab fields
// through the key tables; false when no slot contents give this code.
bool decode_syllable(uint16_t code, std::vector<uint16_t>& keys) {
    // Below the top bit lie three five-bit fields: initial, medial, final. Empty fields hold 1, 2
    // and 1 in that order. 가 is 0x8861, which splits into 2, 3 and 1: an initial, a vowel and no
    // final, so the keys are R and K.
    if (!(code & 0x8000)) return false;
    int ini = code >> 10 & 31, med = code >> 5 & 31, fin = code & 31;
    // Keys are gathered here and appended to the caller's list only at the end, so a code that
    // fails to decode leaves that list as it was.
    std::vector<uint16_t> out;
    // The class test is needed because a consonant key can serve as initial and as final, with
    // different bits for each. The bits are compared in their place within the code, so callers
    // shift the field back first.
    auto find_key = [](bool (*cls)(uint16_t), int kind, uint16_t bits) -> uint16_t {
        for (const jamo_key& k : jamo_key_table)
            if (cls(k.key) && jamo_bits(k.key, kind) == bits) return k.key;
        return 0;
    };
    // Tries the keys in both orders, because order counts: H then K makes ㅘ, K then H makes no
    // compound. The first key is pushed first, which gives typing order.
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
        if (fin != 1 || ini == 1) return false;  // a lone consonant, never an empty syllable
    } else {
        // A single key is tried before a pair. The comparison in run_stream therefore rests on
        // each jamo having just one spelling in keys.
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

// Brings a typed key to the form the key table uses: upper case for the plain layer, lower case
// for the seven letters that have a Shift layer. So 'r' without Shift becomes 'R', 'R' with Shift
// becomes 'r', and 'a' with Shift becomes 'A'.
uint16_t normalised(uint16_t key, int shift) {
    if (key >= 'a' && key <= 'z') key = static_cast<uint16_t>(key - 32);
    // The limit of 128 keeps extended keys out: the cast to char drops the high byte, so a value
    // of 0x150 would otherwise pass for 'P'.
    if (shift && std::string("EOPQRTW").find(static_cast<char>(key)) != std::string::npos && key < 128)
        key = static_cast<uint16_t>(key + 32);
    return key;
}

// Feeds a random Hangul-mode stream; after every key, what came out
// (commits, keys passed on) followed by the syllable under composition
// must spell exactly the keys that went in.  Every value out is 0, a key
// code, or a syllable the tables can assemble.
void run_stream(unsigned seed, const std::string& non_jamo, size_t length) {
    // A fixed seed makes the stream repeatable, and the failure messages print it. F2 is never
    // among the keys drawn here, so the mode stays 1 unless non_jamo brings it in.
    std::mt19937 rng(seed);
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    reset_automaton_rec();
    automaton.hangul_mode = 1;
    std::vector<uint16_t> typed, out;
    for (size_t n = 0; n < length; n++) {
        uint16_t key;
        // The test for an empty string comes first, which also avoids taking a remainder by zero.
        if (!non_jamo.empty() && rng() % 6 == 0)
            key = static_cast<unsigned char>(non_jamo[rng() % non_jamo.size()]);
        else
            key = static_cast<unsigned char>(letters[rng() % letters.size()]);
        if (rng() % 50 == 0) key = KC_UP;  // an extended key now and then
        int shift = rng() % 4 == 0 ? static_cast<int>(rng() % 4) : 0;
        // A closing Enter without Shift forces out whatever is still under composition, which the
        // two checks after the loop depend on.
        if (n + 1 == length) key = KC_ENTER, shift = 0;
        typed.push_back(normalised(key, shift));

        uint32_t r = hangul_automaton(key, shift);
        uint16_t commit = r & 0xFFFF, pending = r >> 16;
        if (commit & 0x8000)
            ASSERT_TRUE(decode_syllable(commit, out)) << std::hex << "commit " << commit << " seed " << seed;
        else if (commit != 0) {
            ASSERT_LE(commit, 510);
            out.push_back(commit);
        }
        // The pending syllable goes into a copy, because later keys may still change it. After R,
        // K, R the out list is empty and seen holds R K R. The next K commits 가, so out becomes R
        // K, and the new pending 가 brings seen to R K R K.
        std::vector<uint16_t> seen = out;
        if (pending & 0x8000)
            ASSERT_TRUE(decode_syllable(pending, seen)) << std::hex << "pending " << pending << " seed " << seed;
        else if (pending != 0) {
            ASSERT_LE(pending, 510);
            ASSERT_FALSE(commit == 0) << "a key passed on always follows a finished syllable";
            // Unlike a pending syllable, a passed-on key is final, so it goes into out as well.
            // For 가 followed by "1", out grows by R and K from the commit and then by "1".
            out.push_back(pending);
            seen.push_back(pending);
        }
        // Compared after each key, so a failure names the first key that was lost, doubled or
        // moved. The ASSERT macros return from this function only; the calling loop goes on with
        // the next seed.
        ASSERT_EQ(seen, typed) << "seed " << seed << " after key " << n;
        expect_slots_match_state();
    }
    // Enter came last: nothing is left under composition.
    EXPECT_EQ(automaton.automaton_state, 0);
    // Compares out alone, without any pending part, so each key typed must have left the automaton
    // by now.
    EXPECT_EQ(out, typed);
}

// Letters only, apart from the occasional Up that run_stream mixes in itself, so long chains of
// syllables form without a break.
TEST(Automaton, JamoStreamsThenEnterLoseNothing) {
    for (unsigned seed = 1; seed <= 40; seed++) run_stream(seed, "", 2000);
}

TEST(Automaton, MixedStreamsKeepKeyOrder) {
    // Backspace (\x08) and Esc (\x1b) count as keys like any other here: they must come out after
    // the finished syllable, and Backspace must not take back a jamo, or out would fall short of
    // typed.
    for (unsigned seed = 100; seed <= 140; seed++) run_stream(seed, "1 ,.\x08\x1b", 2000);
}

}  // namespace
