/*
 * Decodes fuzz bytes pair by pair into pushes on the headless keyboard, in input order, keeping no
 * state between calls.
 */
#include "tests/fuzz/fuzz_support.h"

#include "platform/headless.h"
#include "platform/key_codes.h"

void push_key_stream(const uint8_t* data, size_t n, const uint16_t* favourites, size_t count) {
    // An odd last byte is left unread.
    for (size_t at = 0; at + 1 < n; at += 2) {
        const uint8_t how = data[at], value = data[at + 1];
        const int shift = how & 3;
        switch ((how >> 2) & 3) {
        case 0:
            if (value != 0) headless_push_key(value, shift);
            break;
        case 1:
            headless_push_key((uint16_t)(KC_EXTENDED + value), shift);
            break;
        case 2:
            // The modulo needs count above zero; with count 5, value 7 picks favourites[2].
            headless_push_key(favourites[value % count], shift);
            break;
        default:
            headless_push_idle(value * 2);
            break;
        }
    }
}
