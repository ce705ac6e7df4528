// Arbitrary byte strings through draw_text, draw_ascii_text and every page
// of show_text_page, in KS and in Johab, with and without english_only, in
// any box on the screen.  Checks: nothing outside the 16 KiB video buffer
// changes (the guard bytes around it), nor the bytes of the buffer that no
// scan line shows; the caller's string and the text
// state come back as they were, a page draws nothing outside its box, and
// the pages together show every byte of the text once, in order: page p
// of show_text_page is pixel for pixel the drawing of slice p of a plain
// model of the layout, and the slices cover the text.
//
// Input: attributes, english_only and johab_input, fill byte of the
// screen, draw_text start cell, box, then the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hancodes/codes.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "hanscreen/windows.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const size_t MAX_TEXT = 600;  // pages are walked from the start each call: keep a run short

struct box {
    int left, top, right, bottom;
};

struct slice {
    size_t start, end;  // bytes [start, end) of the (converted) text
    bool drawn;         // false: nothing of it fits even an empty box
};

// Pages by layout, in cells: a half-width glyph wraps when it would start
// right of the box's right column, a full-width one when it would start in
// that column or right of it; a page ends before the first glyph that would
// land below the box's bottom row or past its right column.  A byte of
// 0x80 or above (unless every byte is half width) takes the next byte as
// its trail, the NUL when it ends the text.
std::vector<slice> model_pages(const unsigned char* t, size_t length, const box& b, bool half_only) {
    std::vector<slice> pages;
    size_t start = 0;
    while (start < length) {
        int x = b.left, y = b.top;
        size_t n = start;
        while (n < length) {
            const bool wide = !half_only && t[n] >= 0x80;
            if (wide ? x >= b.right : x > b.right) {
                x = b.left;
                ++y;
            }
            const int width = wide ? 2 : 1;
            if (y > b.bottom || x + width > b.right + 1) break;
            n += (wide && n + 1 < length) ? 2 : 1;
            x += width;
        }
        slice s{start, n, n > start};
        if (!s.drawn) s.end = start + ((!half_only && t[start] >= 0x80 && start + 1 < length) ? 2 : 1);
        pages.push_back(s);
        start = s.end;
    }
    return pages;
}

std::vector<unsigned char> video() {
    const unsigned char* v = plat_video_memory();
    return std::vector<unsigned char>(v, v + VIDEO_MEMORY_SIZE);
}

void set_video(const std::vector<unsigned char>& image) { memcpy(plat_video_memory(), image.data(), image.size()); }

bool same_state(const text_state_rec& a, const text_state_rec& b) {
    return a.attributes == b.attributes && a.johab_input == b.johab_input &&
           memcmp(&a.text_window, &b.text_window, sizeof a.text_window) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    reset_text_state();
    plat_reset_faults();
    set_graphics_mode();
    init_text_state();

    const uint8_t attributes = in.ConsumeIntegral<uint8_t>();
    const int mode = in.ConsumeIntegralInRange<int>(0, 3);  // english_only, johab_input
    const uint8_t fill = in.ConsumeIntegral<uint8_t>();
    const int16_t column = in.ConsumeIntegralInRange<int16_t>(0, 79);
    const int16_t row = in.ConsumeIntegralInRange<int16_t>(0, 11);
    box b;
    b.left = in.ConsumeIntegralInRange<int>(0, 79);
    b.right = in.ConsumeIntegralInRange<int>(b.left, 79);
    b.top = in.ConsumeIntegralInRange<int>(0, 11);
    b.bottom = in.ConsumeIntegralInRange<int>(b.top, 11);
    std::string bytes = in.ConsumeRemainingBytesAsString();
    std::string text = std::string(bytes.c_str()).substr(0, MAX_TEXT);
    const std::string original = text;

    memset(plat_video_memory(), fill, VIDEO_MEMORY_SIZE);
    text_state.attributes = attributes;

    // The renderers, from any cell.
    {
        text_state.johab_input = (uint16_t)(mode >> 1);
        const text_state_rec before = text_state;
        draw_text(column, row, text.c_str());
        CHECK(text == original);
        CHECK(same_state(before, text_state));
        draw_ascii_text(column, row, text.c_str());
        CHECK(text == original);
        CHECK(same_state(before, text_state));
    }

    // Every page of the text in the box.  One input, one combination of
    // english_only and johab_input: the corpus holds all four.
    {
        const int16_t english_only = (int16_t)(mode & 1);
        text_state.johab_input = (uint16_t)(mode >> 1);
        const bool half_only = english_only != 0;
        std::vector<char> shown(text.begin(), text.end());
        shown.push_back(0);
        if (!half_only && text_state.johab_input == 0) string_ks_to_johab(shown.data());
        const std::vector<slice> pages =
            model_pages((const unsigned char*)shown.data(), text.size(), b, half_only);

        size_t covered = 0;
        for (size_t p = 0; p <= pages.size(); ++p) {
            const std::vector<unsigned char> before = video();
            const text_state_rec state = text_state;
            const int16_t result =
                show_text_page((int16_t)b.left, (int16_t)b.top, (int16_t)b.right, (int16_t)b.bottom, text.c_str(),
                               (int16_t)p, english_only);
            CHECK(text == original);
            CHECK(same_state(state, text_state));
            const std::vector<unsigned char> after = video();
            if (p == pages.size()) {
                CHECK(result == 1);
                CHECK(after == before);  // past the end: nothing drawn
                break;
            }
            CHECK(result == 0);

            // The same box drawn from the model's slice, on the screen as
            // it was: the whole buffer must come out the same, so nothing
            // outside the box was touched either.
            const slice& s = pages[p];
            CHECK(s.start == covered);
            covered = s.end;
            set_video(before);
            clear_cells((int16_t)b.left, (int16_t)b.top, (int16_t)b.right, (int16_t)b.bottom);
            if (s.drawn) {
                std::string part(shown.data() + s.start, s.end - s.start);
                save_window();
                set_window((int16_t)b.left, (int16_t)b.top, (int16_t)b.right, (int16_t)b.bottom);
                if (half_only) {
                    draw_ascii_text((int16_t)b.left, (int16_t)b.top, part.c_str());
                } else {
                    const uint16_t johab_input = text_state.johab_input;
                    text_state.johab_input = 1;
                    draw_text((int16_t)b.left, (int16_t)b.top, part.c_str());
                    text_state.johab_input = johab_input;
                }
                restore_window();
            }
            CHECK(video() == after);
            set_video(after);
            text_state = state;
        }
        CHECK(covered == text.size());  // no byte lost between pages
    }
    // A byte written next to the buffer stays written: one look at the end
    // covers every call above.  Likewise the 192 bytes at the end of each
    // bank, which no scan line shows.
    CHECK(plat_video_guard_intact());
    const unsigned char* v = plat_video_memory();
    for (int bank = 0; bank < 2; ++bank)
        for (int i = 8000; i < 8192; ++i) CHECK(v[bank * 0x2000 + i] == fill);
    plat_reset_faults();
    return 0;
}
