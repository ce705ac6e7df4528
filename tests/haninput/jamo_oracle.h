// The 2-set layout and the Johab field codes, written independently from
// Unicode jamo, against which the key tables are checked.
#pragma once
#include <cstdint>
#include <string>

namespace oracle {

// The jamo each key gives: plain letters upper-case, the Shift layer lower-case.
inline char16_t key_jamo(uint16_t key) {
    static const char16_t plain[] = u"ㅁㅠㅊㅇㄷㄹㅎㅗㅑㅓㅏㅣㅡㅜㅐㅔㅂㄱㄴㅅㅕㅍㅈㅌㅛㅋ";  // A..Z
    if (key >= 'A' && key <= 'Z') return plain[key - 'A'];
    switch (key) {
    case 'e': return u'ㄸ';
    case 'q': return u'ㅃ';
    case 'r': return u'ㄲ';
    case 't': return u'ㅆ';
    case 'w': return u'ㅉ';
    case 'o': return u'ㅒ';
    case 'p': return u'ㅖ';
    default: return 0;
    }
}

// Unicode order of the jamo that may stand in each place of a syllable.
inline const std::u16string initials = u"ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ";
inline const std::u16string medials = u"ㅏㅐㅑㅒㅓㅔㅕㅖㅗㅘㅙㅚㅛㅜㅝㅞㅟㅠㅡㅢㅣ";
inline const std::u16string finals = u"ㄱㄲㄳㄴㄵㄶㄷㄹㄺㄻㄼㄽㄾㄿㅀㅁㅂㅄㅅㅆㅇㅈㅊㅋㅌㅍㅎ";

struct compound {
    char16_t first, second, result;
};
inline const compound compound_vowels[] = {
    {u'ㅗ', u'ㅏ', u'ㅘ'},
    {u'ㅗ', u'ㅐ', u'ㅙ'},
    {u'ㅗ', u'ㅣ', u'ㅚ'},
    {u'ㅜ', u'ㅓ', u'ㅝ'},
    {u'ㅜ', u'ㅔ', u'ㅞ'},
    {u'ㅜ', u'ㅣ', u'ㅟ'},
    {u'ㅡ', u'ㅣ', u'ㅢ'},
};
inline const compound compound_consonants[] = {
    {u'ㄱ', u'ㅅ', u'ㄳ'},
    {u'ㄴ', u'ㅈ', u'ㄵ'},
    {u'ㄴ', u'ㅎ', u'ㄶ'},
    {u'ㄹ', u'ㄱ', u'ㄺ'},
    {u'ㄹ', u'ㅁ', u'ㄻ'},
    {u'ㄹ', u'ㅂ', u'ㄼ'},
    {u'ㄹ', u'ㅅ', u'ㄽ'},
    {u'ㄹ', u'ㅌ', u'ㄾ'},
    {u'ㄹ', u'ㅍ', u'ㄿ'},
    {u'ㄹ', u'ㅎ', u'ㅀ'},
    {u'ㅂ', u'ㅅ', u'ㅄ'},
};

inline char16_t combine(const compound* table, int n, char16_t a, char16_t b) {
    for (int i = 0; i < n; i++)
        if (table[i].first == a && table[i].second == b) return table[i].result;
    return 0;
}
inline char16_t combine_vowels(char16_t a, char16_t b) { return combine(compound_vowels, 7, a, b); }
inline char16_t combine_consonants(char16_t a, char16_t b) { return combine(compound_consonants, 11, a, b); }

// Johab field codes of the standard, by Unicode jamo; 0 when the jamo
// cannot stand there.  Fill codes: initial 1, medial 2, final 1.
inline int johab_initial(char16_t j) {
    size_t i = initials.find(j);
    return i == std::u16string::npos ? 0 : static_cast<int>(i) + 2;
}
inline int johab_medial(char16_t j) {
    static const int codes[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
    size_t i = medials.find(j);
    return i == std::u16string::npos ? 0 : codes[i];
}
inline int johab_final(char16_t j) {
    size_t i = finals.find(j);
    if (i == std::u16string::npos) return 0;
    int n = static_cast<int>(i) + 1;  // 1-based, as in Unicode T index
    return n <= 16 ? n + 1 : n + 2;   // code 18 is unused
}

inline uint16_t johab(int initial, int medial, int final_code) {
    return static_cast<uint16_t>(0x8000 | initial << 10 | medial << 5 | final_code);
}

// The Unicode jamo of a Johab field code, 0 for the fill code or an unused code.
inline char16_t initial_of(int code) {
    for (char16_t j : initials)
        if (johab_initial(j) == code) return j;
    return 0;
}
inline char16_t medial_of(int code) {
    for (char16_t j : medials)
        if (johab_medial(j) == code) return j;
    return 0;
}
inline char16_t final_of(int code) {
    for (char16_t j : finals)
        if (johab_final(j) == code) return j;
    return 0;
}

}  // namespace oracle
