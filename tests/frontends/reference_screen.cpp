// The screen the viewer shows after a list of keys, as a 640x200 PBM:
// the picture the window frontend must show after the same keys.
//
//     frontend_reference_screen OUT.pbm KEY...
//
// Runs in the fixture folder (the dictionary under kalmor/).  Keys are
// named as xdotool names them: a single letter or digit, "shift+r",
// "space", "Return", "Escape", "BackSpace", "F1".."F10", "Up", "Down",
// "Left", "Right", "Home", "End"; "text:STRING" stands for STRING (UTF-8)
// arriving as text, an input method's or a paste, typed as its keys
// (frontends/typed_text.h).  When the keys are used up the viewer
// waits long enough to draw its status line (its clock reads 12:00:00),
// the screen is written, and from then on input has ended.
#include "frontends/typed_text.h"
#include "kalmprep/ks_unicode.h"
#include "platform/backend.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace {

// Empty polls before the picture is taken: the status line is drawn on
// the 202nd, so this shows it drawn, as a window does after a second.
const long POLLS_BEFORE_PICTURE = 450;

struct named_key {
    const char* name;
    int code;
};
const named_key named_keys[] = {
    {"space", ' '},
    {"Return", KC_ENTER},
    {"Escape", KC_ESC},
    {"BackSpace", KC_BACKSPACE},
    {"Tab", KC_TAB},
    {"F1", KC_F1},
    {"F2", KC_F2},
    {"F3", KC_F3},
    {"F4", KC_F4},
    {"F5", KC_F5},
    {"F6", KC_F6},
    {"F7", KC_F7},
    {"F8", KC_F8},
    {"F9", KC_F9},
    {"F10", KC_F10},
    {"Home", KC_HOME},
    {"Up", KC_UP},
    {"Left", KC_LEFT},
    {"Right", KC_RIGHT},
    {"End", KC_END},
    {"Down", KC_DOWN},
};

struct key_byte {
    int byte;
    int shift;
};
std::deque<key_byte> keys;
int last_shift = 0;
long empty_polls = 0;
int ended = 0;
const char* picture_path = nullptr;

int key_code(const char* name, int* shift) {
    *shift = 0;
    if (std::strncmp(name, "shift+", 6) == 0 && std::strlen(name) == 7) {
        *shift = 2;  // xdotool holds the left Shift
        char c = name[6];
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
        return -1;
    }
    if (std::strlen(name) == 1 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9')))
        return (unsigned char)name[0];
    for (const named_key& k : named_keys)
        if (std::strcmp(k.name, name) == 0) return k.code;
    return -1;
}

// Queues the bytes of key code `code` as the keyboard gives them.
void push_key(int code, int shift) {
    if (code >= KC_EXTENDED) {
        keys.push_back({0, shift});
        keys.push_back({code - KC_EXTENDED, shift});
    } else {
        keys.push_back({code, shift});
    }
}

void write_picture() {
    FILE* f = std::fopen(picture_path, "wb");
    if (!f) {
        std::perror(picture_path);
        std::exit(2);
    }
    std::fprintf(f, "P4\n640 200\n");
    const unsigned char* mem = plat_video_memory();
    for (int y = 0; y < VIDEO_SCAN_LINES; y++)
        std::fwrite(mem + video_line_offset(y), 1, VIDEO_LINE_BYTES, f);
    std::fclose(f);
}

void ref_set_video_mode(int) {}
int ref_key_waiting() { return !keys.empty(); }
int ref_read_key_byte() {
    if (keys.empty()) return ended ? KC_ESC : -1;
    key_byte k = keys.front();
    keys.pop_front();
    last_shift = k.shift;
    return k.byte;
}
int ref_shift_flags() { return last_shift; }
int ref_input_ended() { return ended; }
void ref_idle() {
    if (!keys.empty() || ended) return;
    if (++empty_polls == POLLS_BEFORE_PICTURE) {
        write_picture();
        ended = 1;
    }
}
void ref_time_of_day(int* h, int* m, int* s) {
    *h = 12;
    *m = 0;
    *s = 0;
}
void ref_console_write(const char* bytes, size_t n) { std::fwrite(bytes, 1, n, stdout); }
void ref_console_clear() {}
void ref_before_exit(int) {}

const plat_backend reference_backend = {
    "reference",
    ref_set_video_mode,
    nullptr,
    ref_key_waiting,
    ref_read_key_byte,
    ref_shift_flags,
    ref_input_ended,
    ref_idle,
    ref_time_of_day,
    ref_console_write,
    ref_console_clear,
    ref_before_exit,
    nullptr,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.pbm KEY...\n", argv[0]);
        return 2;
    }
    picture_path = argv[1];
    for (int i = 2; i < argc; i++) {
        if (std::strncmp(argv[i], "text:", 5) == 0) {
            const unsigned char* text = (const unsigned char*)argv[i] + 5;
            size_t n = std::strlen((const char*)text);
            while (n > 0) {
                uint32_t ch = 0;
                size_t length = utf8_decode(text, n, &ch);
                if (length == 0) {
                    std::fprintf(stderr, "not UTF-8: %s\n", argv[i]);
                    return 2;
                }
                typed_key typed[TYPED_KEYS_MAX];
                size_t count = typed_text_keys(ch, typed);
                for (size_t k = 0; k < count; k++)
                    push_key(typed[k].code, typed[k].shift);
                text += length;
                n -= length;
            }
            continue;
        }
        int shift = 0;
        int code = key_code(argv[i], &shift);
        if (code < 0) {
            std::fprintf(stderr, "unknown key name: %s\n", argv[i]);
            return 2;
        }
        push_key(code, shift);
    }
    plat_use_backend(&reference_backend);
    kalmor_main();
}
