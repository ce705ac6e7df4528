// KS code to Johab code conversion and ASCII case folding.
#include "hancodes/codes.h"

#include <cstddef>

// Converts every KS code of a NUL-terminated string in place.  ASCII bytes
// and 0xFF stand alone; a byte 0x80-0xFE starts a two-byte code, decided on
// the bytes before conversion, so a converted trail below 0x80 is never
// taken for ASCII.  A lead byte right before the NUL is left as it is and
// nothing past the NUL is read.
void string_ks_to_johab(char* text) {
    unsigned char* s = reinterpret_cast<unsigned char*>(text);
    size_t i = 0;
    while (s[i] != 0) {
        if (!is_ks_lead(s[i])) {
            ++i;
            continue;
        }
        if (s[i + 1] == 0) break;
        ks_to_johab(s[i], s[i + 1]);
        i += 2;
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

// Key codes of 255 and above are extended keys and pass unchanged.
uint16_t key_to_upper(uint16_t value) {
    return (value >= 'a' && value <= 'z') ? static_cast<uint16_t>(value - 0x20) : value;
}

uint16_t key_to_lower(uint16_t value) {
    return (value >= 'A' && value <= 'Z') ? static_cast<uint16_t>(value + 0x20) : value;
}
