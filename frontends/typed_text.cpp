// Characters typed as text, made into keys: one rule for every frontend.
#include "frontends/typed_text.h"

size_t typed_text_keys(uint32_t ch, typed_key keys[TYPED_KEYS_MAX]) {
    if (ch >= 0x20 && ch < 0x7F) {
        keys[0].code = (int)ch;
        keys[0].shift = ch >= 'A' && ch <= 'Z' ? 1 : 0;
        return 1;
    }
    uint16_t jamo[TYPED_KEYS_MAX];
    size_t n = typed_hangul_keys(ch, jamo);
    for (size_t i = 0; i < n; i++) {
        keys[i].code = jamo[i];
        keys[i].shift = 0;
    }
    return n;
}
