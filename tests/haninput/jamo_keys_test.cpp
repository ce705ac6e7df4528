// The key layout, the compound tables and syllable assembly, checked
// against the layout written in Unicode jamo in jamo_oracle.h.
#include "haninput/jamo_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jamo_oracle.h"

namespace {

const std::string all_key_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZeqrtwop";

bool is_vowel(char16_t j) { return oracle::medials.find(j) != std::u16string::npos; }

TEST(JamoKeys, TableHoldsEveryLayoutKeyOnce) {
    std::string seen;
    for (const jamo_key& k : jamo_key_table) {
        ASSERT_NE(oracle::key_jamo(k.key), 0) << "key " << k.key;
        EXPECT_EQ(seen.find(static_cast<char>(k.key)), std::string::npos) << "key " << k.key;
        seen += static_cast<char>(k.key);
    }
    EXPECT_EQ(seen.size(), all_key_letters.size());
}

// Class membership over every key code a keyboard can produce: a vowel
// key is medial, a consonant key initial, and final only if the jamo can
// close a syllable (ㄸ ㅃ ㅉ cannot).
TEST(JamoKeys, ClassesFollowTheLayout) {
    for (unsigned key = 0; key <= 600; key++) {
        char16_t j = oracle::key_jamo(static_cast<uint16_t>(key));
        bool vowel = j != 0 && is_vowel(j);
        bool consonant = j != 0 && !vowel;
        EXPECT_EQ(is_medial_key(key), vowel) << key;
        EXPECT_EQ(is_initial_key(key), consonant) << key;
        EXPECT_EQ(is_final_key(key), consonant && oracle::johab_final(j) != 0) << key;
    }
    // Extended keys that share a low byte with a letter are not letters.
    EXPECT_FALSE(is_initial_key(256 + 'R'));
    EXPECT_FALSE(is_final_key(327));
    EXPECT_FALSE(is_initial_key(338));
}

TEST(JamoKeys, JamoBitsByKindForTheKeysOfThatClass) {
    for (char c : all_key_letters) {
        uint16_t key = static_cast<unsigned char>(c);
        char16_t j = oracle::key_jamo(key);
        if (is_initial_key(key)) {
            EXPECT_EQ(jamo_bits(key, 1), oracle::johab_initial(j) << 10) << c;
        }
        if (is_medial_key(key)) {
            EXPECT_EQ(jamo_bits(key, 2), oracle::johab_medial(j) << 5) << c;
        }
        if (is_final_key(key)) {
            EXPECT_EQ(jamo_bits(key, 3), oracle::johab_final(j)) << c;
        }
        EXPECT_EQ(jamo_bits(key, 0), 0) << c;
        EXPECT_EQ(jamo_bits(key, 4), 0) << c;
    }
    for (int key : {0, 1, int('a'), int('z'), int('1'), 327, 256 + 'A'})
        for (int kind = 0; kind <= 4; kind++) EXPECT_EQ(jamo_bits(key, kind), 0) << key << " " << kind;
}

// Every ordered pair of keys of a class combines exactly when its jamo do.
TEST(JamoKeys, CompoundsAreExactlyTheStandardPairs) {
    for (char a : all_key_letters)
        for (char b : all_key_letters) {
            uint16_t ka = static_cast<unsigned char>(a), kb = static_cast<unsigned char>(b);
            char16_t ja = oracle::key_jamo(ka), jb = oracle::key_jamo(kb);
            char16_t v = is_medial_key(ka) && is_medial_key(kb) ? oracle::combine_vowels(ja, jb) : 0;
            EXPECT_EQ(compound_medial(ka, kb), v ? oracle::johab_medial(v) << 5 : 0) << a << b;
            char16_t f = is_final_key(ka) && is_final_key(kb) ? oracle::combine_consonants(ja, jb) : 0;
            EXPECT_EQ(compound_final(ka, kb), f ? oracle::johab_final(f) : 0) << a << b;
        }
}

struct slot_choice {
    uint16_t second;  // the slot of the only or second jamo
    uint16_t first;   // the slot of the first jamo of a compound
    char16_t jamo;    // what the pair stands for; 0 for empty slots
};

// Assembly over every combination of slot contents the automaton can
// produce (and the vowel-less ones it cannot), against the Johab
// standard: 20 initials x 22 medials x 28 finals.
TEST(JamoKeys, AssemblyOfEverySlotCombination) {
    std::vector<slot_choice> initials{{EMPTY_SLOT, EMPTY_SLOT, 0}}, medials{{EMPTY_SLOT, EMPTY_SLOT, 0}},
        finals{{EMPTY_SLOT, EMPTY_SLOT, 0}};
    for (char c : all_key_letters) {
        uint16_t k = static_cast<unsigned char>(c);
        if (is_initial_key(k)) initials.push_back({k, EMPTY_SLOT, oracle::key_jamo(k)});
        if (is_medial_key(k)) medials.push_back({k, EMPTY_SLOT, oracle::key_jamo(k)});
        if (is_final_key(k)) finals.push_back({k, EMPTY_SLOT, oracle::key_jamo(k)});
        for (char d : all_key_letters) {
            uint16_t k2 = static_cast<unsigned char>(d);
            if (compound_medial(k, k2)) medials.push_back({k2, k, oracle::combine_vowels(oracle::key_jamo(k), oracle::key_jamo(k2))});
            if (compound_final(k, k2)) finals.push_back({k2, k, oracle::combine_consonants(oracle::key_jamo(k), oracle::key_jamo(k2))});
        }
    }
    ASSERT_EQ(initials.size(), 20u);
    ASSERT_EQ(medials.size(), 22u);
    ASSERT_EQ(finals.size(), 28u);
    for (const slot_choice& i : initials)
        for (const slot_choice& m : medials)
            for (const slot_choice& f : finals) {
                uint16_t expected = oracle::johab(i.jamo ? oracle::johab_initial(i.jamo) : 1,
                                                  m.jamo ? oracle::johab_medial(m.jamo) : 2,
                                                  f.jamo ? oracle::johab_final(f.jamo) : 1);
                ASSERT_EQ(assemble_syllable(i.second, m.second, m.first, f.second, f.first), expected)
                    << std::hex << "slots " << i.second << " " << m.first << m.second << " " << f.first << f.second;
            }
}

struct assembly_case {
    const char* name;
    uint16_t initial, medial, first_medial, final_key, first_final;
    uint16_t expected;
};

const uint16_t E_ = EMPTY_SLOT;

// Known codes, and the rule that a first_ slot is read only with its partner.
const assembly_case assembly_cases[] = {
    {"all empty", E_, E_, E_, E_, E_, 0x8441},
    {"lone vowel ae", E_, 'O', E_, E_, E_, 0x8481},
    {"lone vowel a", E_, 'K', E_, E_, E_, 0x8461},
    {"lone consonant g", 'R', E_, E_, E_, E_, 0x8841},
    {"ga", 'R', 'K', E_, E_, E_, 0x8861},
    {"wa", 'D', 'K', 'H', E_, E_, 0xB5C1},
    {"dalg", 'E', 'K', E_, 'R', 'F', 0x946A},
    {"neogs", 'S', 'J', E_, 'T', 'R', 0x90E4},
    {"gabs", 'R', 'K', E_, 'T', 'Q', 0x8874},
    {"vowel with final, no initial", E_, 'K', E_, 'R', E_, 0x8462},
    {"first medial ignored without medial", 'R', E_, 'H', E_, E_, 0x8841},
    {"first final ignored without final", 'R', 'K', E_, E_, 'F', 0x8861},
};

TEST(JamoKeys, KnownSyllables) {
    for (const assembly_case& c : assembly_cases)
        EXPECT_EQ(assemble_syllable(c.initial, c.medial, c.first_medial, c.final_key, c.first_final), c.expected)
            << c.name;
}

}  // namespace
