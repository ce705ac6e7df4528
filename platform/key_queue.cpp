/*
 * Keeps key bytes in a ring: head marks the oldest entry, and the next free slot follows from head
 * and count.
 */
#include "platform/key_queue.h"

#include "platform/key_codes.h"

void key_queue_reset(key_queue* q) {
    q->head = 0;
    q->count = 0;
    q->last_shift = 0;
}

// The caller must have checked for room, or the oldest entry is overwritten.
static void push_byte(key_queue* q, uint8_t byte, int shift) {
    // Head 62 with count 3 gives slot 65 % 64 = 1.
    q->bytes[(q->head + q->count) % key_queue::SIZE] = {byte, (uint8_t)shift};
    q->count++;
}

void key_queue_push(key_queue* q, int code, int shift) {
    if (code <= 0) return;
    if (code >= KC_EXTENDED) {
        if (q->count + 2 > key_queue::SIZE) return;
        push_byte(q, 0, shift);
        // F1, code 314, gives 0 and then 59.
        push_byte(q, (uint8_t)(code - KC_EXTENDED), shift);
    } else {
        if (q->count >= key_queue::SIZE) return;
        push_byte(q, (uint8_t)code, shift);
    }
}

int key_queue_pop(key_queue* q) {
    if (q->count == 0) return -1;
    key_queue::entry e = q->bytes[q->head];
    q->head = (q->head + 1) % key_queue::SIZE;
    q->count--;
    q->last_shift = e.shift;
    return e.byte;
}
