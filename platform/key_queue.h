// The queue of key bytes a frontend keeps between the keys it is given
// and the bytes the core reads: a key code becomes one byte, or 0 and its
// scan code for an extended key, each with the Shift keys held when the
// key was pressed.
#pragma once

#include <cstdint>

struct key_queue {
    static constexpr int SIZE = 64;  // bytes; a key is at most two
    struct entry {
        uint8_t byte;
        uint8_t shift;
    };
    entry bytes[SIZE];
    int head;
    int count;
    int last_shift;  // the shift of the byte read last
};

// Empties q and forgets the last shift.
void key_queue_reset(key_queue* q);

// Appends the bytes of key code `code` (platform/key_codes.h) with its
// shift flags.  Codes 0 and below give nothing; a key that does not fit
// whole is dropped and q is unchanged.
void key_queue_push(key_queue* q, int code, int shift);

// Returns the next byte and removes it, setting q->last_shift to its
// shift; returns -1 and changes nothing when q is empty.
int key_queue_pop(key_queue* q);
