// Text that arrives as characters rather than as keys (a desktop input
// method, a paste, a phone's keyboard) made into the keys the viewer
// reads, the same way in every frontend: printable ASCII as the key that
// types it, Hangul as the 2-set keys that compose it (in either input
// mode), anything else as nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "haninput/typed_hangul.h"

struct typed_key {
    int code;   // a key code (platform/key_codes.h)
    int shift;  // the shift flags it is queued with (bit 0 right Shift)
};

// Fills keys with the keys that type ch and returns their count: 1 for
// printable ASCII (a capital with right Shift, as a typist gives it, so
// that it is the Shift jamo in Hangul mode), 1-5 for Hangul
// (haninput/typed_hangul.h), 0 for any other character, keys left as
// they were.  Changes nothing else.
size_t typed_text_keys(uint32_t ch, typed_key keys[TYPED_KEYS_MAX]);
