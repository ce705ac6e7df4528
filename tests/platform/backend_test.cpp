// What the host seam does with a backend's empty fields and with its
// takes_keys, and the key queue the frontends share.
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/platform.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// ------------------------------------------------------------ key queue

TEST(KeyQueue, KeysBecomeTheirBytesWithTheirShift) {
    struct row {
        int code, shift;
        std::vector<int> bytes;  // as read, each with `shift`
    };
    const row rows[] = {
        {'a', 0, {'a'}},
        {'A', 1, {'A'}},
        {KC_ENTER, 0, {13}},
        {KC_UP, 2, {0, 72}},
        {KC_F10, 3, {0, 68}},
        {KC_F12, 0, {0, 134}},
        {0, 1, {}},  // a key that gives the viewer nothing
        {-5, 1, {}},
    };
    for (const row& r : rows) {
        key_queue q;
        key_queue_reset(&q);
        key_queue_push(&q, r.code, r.shift);
        for (int b : r.bytes) {
            EXPECT_EQ(key_queue_pop(&q), b) << r.code;
            EXPECT_EQ(q.last_shift, r.shift) << r.code;
        }
        EXPECT_EQ(key_queue_pop(&q), -1) << r.code;
    }
}

TEST(KeyQueue, AKeyThatDoesNotFitWholeIsDroppedWhole) {
    key_queue q;
    key_queue_reset(&q);
    for (int i = 0; i < key_queue::SIZE - 1; i++) key_queue_push(&q, 'a' + i % 26, 0);
    key_queue_push(&q, KC_DOWN, 1);  // needs two bytes, one is left
    EXPECT_EQ(q.count, key_queue::SIZE - 1);
    key_queue_push(&q, 'z', 2);  // fits
    key_queue_push(&q, 'y', 2);  // full
    EXPECT_EQ(q.count, key_queue::SIZE);
    for (int i = 0; i < key_queue::SIZE - 1; i++) EXPECT_EQ(key_queue_pop(&q), 'a' + i % 26);
    EXPECT_EQ(key_queue_pop(&q), 'z');
    EXPECT_EQ(q.last_shift, 2);
    EXPECT_EQ(key_queue_pop(&q), -1);
    EXPECT_EQ(q.last_shift, 2);  // an empty read changes nothing
    // Around the end of the ring: bytes keep their order.
    key_queue_push(&q, KC_LEFT, 0);
    key_queue_push(&q, 'q', 0);
    EXPECT_EQ(key_queue_pop(&q), 0);
    EXPECT_EQ(key_queue_pop(&q), 75);
    EXPECT_EQ(key_queue_pop(&q), 'q');
}

// -------------------------------------------------------- empty fields

int frontend_keys = 1;  // what takes_keys answers
int takes() { return frontend_keys; }
int waiting() { return 1; }
int read_byte() { return 'F'; }
int shift() { return 3; }
int ended() { return 0; }
void idle() {}
void leave(int status) {
    char line[32];
    int n = snprintf(line, sizeof line, "[frontend leaves %d]", status);
    if (write(1, line, (size_t)n) != n) _exit(20);
}

// Only the keyboard and the exit: the console does the rest.
const plat_backend keys_only = {
    "keys only",
    nullptr,
    takes,
    waiting,
    read_byte,
    shift,
    ended,
    idle,
    nullptr,
    nullptr,
    nullptr,
    leave,
    nullptr,
};

TEST(Backend, EmptyFieldsAndTheConsolesKeyboardAreTheConsoles) {
    child_result r = run_in_child("xy", [] {
        plat_use_backend(&keys_only);
        plat_console_puts("text ");  // console_write empty: stdout
        plat_set_video_mode(6);      // set_video_mode empty: nothing to call
        if (plat_video_mode() != 6) return 1;
        int h = -1, m = -1, s = -1;
        plat_time_of_day(&h, &m, &s);  // the console's clock
        if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return 2;
        if (plat_read_key_byte() != 'F' || plat_shift_flags() != 3) return 3;
        frontend_keys = 0;  // text mode: the console reads
        if (plat_wait_key() != 'x' || plat_shift_flags() != 0) return 4;
        frontend_keys = 1;
        if (plat_wait_key() != 'F') return 5;
        frontend_keys = 0;
        if (plat_read_key_byte() != 'y') return 6;
        if (plat_read_key_byte() != -1 || !plat_input_ended()) return 7;
        plat_exit(9);  // the frontend's exit, then the console's
    });
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.out, "text [frontend leaves 9]");
}

TEST(ConsoleReset, ForgetsTheKeysAlreadyRead) {
    child_result r = run_in_child("ab", [] {
        plat_use_backend(plat_console_backend());
        if (plat_wait_key() != 'a') return 1;  // "b" came with it and waits
        console_reset();
        if (plat_input_ended()) return 2;  // not known again until looked at
        if (plat_read_key_byte() != -1) return 3;
        plat_console_write("\xb1", 1);  // a lead byte held back for its trail ...
        console_reset();                // ... is written out, not lost
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\xb1");
}

}  // namespace
