// The lines of the generated dictionaries the benches use: a headword
// and a definition made at random, as a dictionary of this kind holds them
// (KS code, the separator "/" between).
#pragma once
#include <random>
#include <string>

// A KS Hangul syllable, ASCII word or hanja, chosen at random.
inline std::string random_headword(std::mt19937& rng) {
    std::string h;
    const unsigned kind = rng() % 100;
    if (kind < 20) {  // an English word, either case
        const int len = 3 + rng() % 9;
        for (int i = 0; i < len; ++i) h += char((rng() % 4 ? 'a' : 'A') + rng() % 26);
    } else {  // 2-4 syllables, now and then a hanja
        const int len = 2 + rng() % 3;
        for (int i = 0; i < len; ++i) {
            if (rng() % 20 == 0) {
                h += char(0xCA + rng() % 52);
                h += char(0xA1 + rng() % 94);
            } else {
                h += char(0xB0 + rng() % 25);
                h += char(0xA1 + rng() % 94);
            }
        }
    }
    if (rng() % 100 == 0) h = "  " + h + " ";  // spaces that the search trims
    return h;
}

inline std::string random_definition(std::mt19937& rng, size_t n) {
    std::string d = "def " + std::to_string(n) + " ";
    const int syllables = 5 + rng() % 40;
    for (int i = 0; i < syllables; ++i) {
        if (rng() % 6 == 0) {
            d += ' ';
        } else {
            d += char(0xB0 + rng() % 25);
            d += char(0xA1 + rng() % 94);
        }
    }
    return d;
}
