// Arbitrary key streams, with arbitrary Shift flags and idle stretches,
// through edit_line and the Hangul automaton, called again after every
// key that ends editing, until the stream ends (the key reader then
// answers Esc).  Checks after every return: the text never exceeds
// max_length bytes and is a sequence of whole characters, each ASCII
// 32-122 or a Johab code the 2-set automaton can produce; the automaton is
// back in state 0 with every slot empty (nothing under composition is
// lost); the returned key is one the caller acts on; nothing outside the
// video buffer changed.
//
// Input: max_length, start column, row, prefill flag, then two bytes a key.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "haninput/automaton.h"
#include "haninput/jamo_keys.h"
#include "haninput/line_editor.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/headless.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/fuzz/fuzz_support.h"
#include "viewer/title_status.h"

namespace {

// Johab jamo codes (5 bits each) by the standard, not by the key table.
bool johab_initial(unsigned i) { return i >= 1 && i <= 20; }  // 1 fill, 2-20 ㄱ..ㅎ
bool johab_medial(unsigned m) {
    // 2 fill; ㅏ-ㅔ 3-7, ㅕ-ㅚ 10-15, ㅛ-ㅠ 18-23, ㅡ-ㅣ 26-29
    return (m >= 2 && m <= 7) || (m >= 10 && m <= 15) || (m >= 18 && m <= 23) || (m >= 26 && m <= 29);
}
bool johab_final(unsigned f) { return f >= 1 && f <= 29 && f != 18; }  // 1 fill; 18 is no final

// What the automaton can hand over: a lone consonant (initial only), or a
// vowel with or without initial and with or without final; never a final
// without a vowel, never all fill.
bool producible(uint16_t code) {
    if (!(code & 0x8000)) return false;
    const unsigned i = (code >> 10) & 0x1F, m = (code >> 5) & 0x1F, f = code & 0x1F;
    if (!johab_initial(i) || !johab_medial(m) || !johab_final(f)) return false;
    if (m == 2) return i != 1 && f == 1;
    return true;
}

bool ends_editing(uint16_t key) {
    return key == KC_ENTER || key == KC_ESC || key == KC_UP || key == KC_LEFT || key == KC_RIGHT ||
           key == KC_DOWN || (key >= KC_F1 && key <= KC_F10);
}

// Keys worth reaching often: jamo letters both cases, F2, Backspace, the
// ending keys, digits, space and the ignored 123-127.
const uint16_t favourite_keys[] = {
    'R',
    'K',
    'r',
    'k',
    'S',
    'J',
    'F',
    'T',
    'D',
    'H',
    'L',
    'N',
    'M',
    'E',
    'e',
    'Q',
    'q',
    'W',
    'w',
    'O',
    'P',
    'A',
    'G',
    'V',
    'Z',
    'X',
    'C',
    'B',
    'Y',
    'U',
    'I',
    'a',
    'z',
    '1',
    ' ',
    '{',
    '~',
    127,
    KC_BACKSPACE,
    KC_BACKSPACE,
    KC_ENTER,
    KC_ESC,
    KC_F1,
    KC_F2,
    KC_F2,
    KC_F3,
    KC_UP,
    KC_LEFT,
    KC_RIGHT,
    KC_DOWN,
    KC_HOME,
    KC_END,
    KC_EXTENDED + 255,
};

void check_text(const char* buf, int max_length) {
    const size_t n = strlen(buf);
    CHECK(n <= (size_t)(max_length < 0 ? 0 : max_length));
    for (size_t i = 0; i < n;) {
        const unsigned char b = (unsigned char)buf[i];
        if (b < 0x80) {
            CHECK(b >= 32 && b <= 122);
            ++i;
        } else {
            CHECK(i + 1 < n);  // whole: a trail byte follows
            CHECK(producible((uint16_t)(b << 8 | (unsigned char)buf[i + 1])));
            i += 2;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    headless_install();
    reset_text_state();
    reset_automaton_rec();
    idle_count = 0;
    set_idle_redraw(draw_status_line);  // idle stretches redraw it, as in the viewer
    set_graphics_mode();
    init_text_state();

    const int max_length = data[0] % 79;  // 0-78
    const int column = data[1] % (80 - max_length > 2 ? 80 - max_length - 2 : 1);
    const int row = data[2] % 12;
    const bool prefill = data[3] & 1;
    text_state.attributes = (uint8_t)(data[3] & 0x02);

    // Exactly max_length + 1 bytes, so a write past them is caught.
    std::vector<char> storage((size_t)max_length + 1, 0);
    char* buf = storage.data();
    if (prefill) {  // whole characters the editor could have left
        int len = 0;
        for (int k = 0; len < max_length; ++k) {
            if (k % 3 == 2 && len + 2 <= max_length) {
                buf[len++] = (char)0x88;  // 가
                buf[len++] = (char)0x61;
            } else {
                buf[len++] = (char)('a' + k % 26);
            }
            if (k > max_length / 2) break;
        }
        buf[len] = 0;
    }

    push_key_stream(data + 4, size > 4 ? size - 4 : 0, favourite_keys, sizeof favourite_keys / sizeof favourite_keys[0]);

    const uint8_t attributes = text_state.attributes;
    for (int calls = 0;; ++calls) {
        CHECK(calls <= (int)size);  // every call takes at least one key
        const uint16_t key = edit_line(buf, (int16_t)column, (int16_t)row, (int16_t)max_length);
        CHECK(ends_editing(key));
        check_text(buf, max_length);
        CHECK(automaton.automaton_state == 0);
        CHECK(automaton.initial_key == EMPTY_SLOT && automaton.medial_key == EMPTY_SLOT &&
              automaton.first_medial_key == EMPTY_SLOT && automaton.final_key == EMPTY_SLOT &&
              automaton.first_final_key == EMPTY_SLOT);
        CHECK(automaton.hangul_mode == 0 || automaton.hangul_mode == 1);
        CHECK(text_state.johab_input == 1);
        CHECK(text_state.attributes == attributes);
        CHECK(plat_video_guard_intact());
        if (key == 27 && plat_input_ended()) break;
    }
    return 0;
}
