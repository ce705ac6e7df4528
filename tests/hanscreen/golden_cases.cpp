#include "golden_cases.h"

#include <cstdio>

#include "hanscreen/effects.h"
#include "hanscreen/fonts.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

std::string codes(std::initializer_list<uint16_t> list) {
    std::string s;
    for (uint16_t c : list) {
        s += (char)(c >> 8);
        s += (char)(c & 0xFF);
    }
    return s;
}

// Every vowel after the initial, with or without the final ㄹ: all the
// set combinations the rules can choose for that kind of initial.
std::string vowel_row(int initial_code, bool with_final) {
    static const int medial_codes[21] = {3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 26, 27, 28, 29};
    std::string s;
    for (int m : medial_codes) {
        const uint16_t code = (uint16_t)(0x8000 | initial_code << 10 | m << 5 | (with_final ? 9 : 1));
        s += codes({code});
    }
    return s;
}

}  // namespace

const std::vector<golden_case>& golden_cases() {
    static const std::vector<golden_case> cases = {
        {"ascii", 1, 0, 79, 40, 2, {{0, 0, "The quick brown fox: 0123456789 {}[]<>", 0}, {0, 1, "\x01\x02\x0A\x18\x19 ~!@#$%^&*()_+-=|\\/?", 0}}},
        // Every initial set (0-7), medial set (0-3) and final set (0-3):
        // 가 각 한 글 의 고 구 과 궈 곽 걱 객 원 왠, then ㄱ alone, ㅏ alone,
        // ㅏ with a final and no initial.
        {"hangul_sets", 1, 0, 79, 34, 1, {{0, 0, codes({0x8861, 0x8862, 0xD065, 0x8B69, 0xB781, 0x89A1, 0x8A81, 0x89C1, 0x8AA1, 0x89C2, 0x88E2, 0x8882, 0xB6A5, 0xB5E5, 0x8841, 0x8461, 0x8462}), 0}}},
        // Rows: ㄱ + each vowel, the same with ㄹ below, then ㄴ (which
        // takes the other medial sets) likewise.
        {"hangul_all_sets", 1, 0, 79, 42, 4, {{0, 0, vowel_row(2, false), 0}, {0, 1, vowel_row(2, true), 0}, {0, 2, vowel_row(4, false), 0}, {0, 3, vowel_row(4, true), 0}}},
        // KS code through the conversion: 한국어 사전, 읽기.
        {"hangul_ks", 0, 0, 79, 20, 1, {{0, 0, "\xC7\xD1\xB1\xB9\xBE\xEE \xBB\xE7\xC0\xFC, \xC0\xD0\xB1\xE2.", 0}}},
        // Symbols (、 。 ㄱ ㅏ ① ★ ─ and one of the 0xD4 block) and hanja (blank, also reversed) between bars.
        {"symbols_hanja", 1, 0, 79, 30, 2, {{0, 0, "|" + codes({0xD932, 0xD933, 0xDAA1, 0xDABF, 0xDCE7, 0xD96A, 0xDBA1, 0xD4B4}) + "|", 0}, {0, 1, "|" + codes({0xE031, 0xE091}) + "|", 0}, {10, 1, "|" + codes({0xE031, 0xD932}) + "|", reverse}}},
        // Fixed text, not KALMOR_VERSION: the golden image pins its pixels.
        {"reverse", 1, 0, 79, 20, 1, {{0, 0, " Ver 0.3 " + codes({0xD065, 0x8B69}) + " ", reverse}}},
        // Wrapping in the window 2-9: a syllable cannot start in column 9.
        {"wrap", 1, 2, 9, 10, 4, {{2, 0, "abc" + codes({0x8861, 0x8862, 0xD065, 0x8B69, 0xB781}) + "xyz0123", 0}}},
    };
    return cases;
}

std::string render_golden(const golden_case& c) {
    headless_install();
    reset_text_state();
    set_graphics_mode();
    init_text_state();
    clear_attributes();
    text_state.johab_input = c.johab_input;
    set_window(c.window_left, 0, c.window_right, 11);
    for (const golden_line& line : c.lines) {
        text_state.attributes = line.attributes;
        draw_text(line.column, line.row, line.text.c_str());
    }
    const unsigned char* video = plat_video_memory();
    std::string pbm = "P4\n" + std::to_string(8 * c.columns) + " " + std::to_string(16 * c.rows) + "\n";
    for (int y = 0; y < 16 * c.rows; ++y) {
        const unsigned char* line = video + video_line_offset(y);
        pbm.append((const char*)line, (size_t)c.columns);
    }
    return pbm;
}

std::string font_digest() {
    // FNV-1a over the fonts in a fixed order.
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    };
    add(engfont, sizeof engfont);
    add(johapfont, sizeof johapfont);
    add(symbol_font, sizeof symbol_font);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
    return buf;
}
