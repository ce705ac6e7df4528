// What every fuzz target shares: the check that ends a run on a broken
// invariant, and the decoding of fuzz bytes into scripted keys.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Unlike assert, also on in release builds: a broken invariant is a finding.
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            abort();                                                                 \
        }                                                                            \
    } while (0)

// Pushes the keys that the bytes at data describe onto the headless
// keyboard, two bytes a key: the first byte's bits 0-1 are the shift
// flags, bits 2-3 the kind (a plain byte, an extended key 255 + value,
// one of the count keys in favourites, or value * 2 empty polls); the
// second byte is the value.  A plain byte 0 is no key.
void push_key_stream(const uint8_t* data, size_t n, const uint16_t* favourites, size_t count);
