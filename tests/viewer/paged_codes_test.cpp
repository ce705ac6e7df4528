// Every KS symbol and syllable, stored in a dictionary and paged through
// in the viewer, reads back exactly as stored when the screen is read with
// the codes the renderer drew (as the terminal reads it): also the codes
// whose glyph another code shares.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hancodes/codes.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/render.h"
#include "hanscreen/screen_reader.h"
#include "platform/backend.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "tests/support/bytes.h"
#include "tests/viewer/viewer_fixture.h"

namespace {

// A KS code the viewer draws as a glyph of its own (not blank: no glyph
// in the font, or the full-width space).
bool drawn_visible(unsigned char lead, unsigned char trail) {
    unsigned char l = lead, t = trail;
    ks_to_johab(l, t);
    unsigned char g[32];
    build_wide_glyph(l, t, g);
    for (unsigned char b : g)
        if (b != 0) return true;
    return false;
}

// The screen and the codes drawn, as each F10 is read.
struct snapshot {
    std::vector<unsigned char> video;
    drawn_code codes[DRAWN_ROWS][DRAWN_COLUMNS];
};
std::vector<snapshot>* snapshots = nullptr;
plat_backend watching;
int (*inner_read_key_byte)() = nullptr;
bool after_zero = false;

int read_and_snap() {
    int b = inner_read_key_byte();
    if (after_zero && b == SCAN_F10 && snapshots) {
        snapshot s;
        s.video.assign(plat_video_memory(), plat_video_memory() + VIDEO_MEMORY_SIZE);
        std::memcpy(s.codes, drawn_codes, sizeof s.codes);
        snapshots->push_back(s);
    }
    after_zero = b == 0;
    return b;
}

const int CODES_A_PAGE = 39 * 5;  // full-width codes in the 78 x 5 text area
const int PAGES_AN_ENTRY = 7;     // 7 x 390 bytes: within the kept bytes of a line

}  // namespace

TEST_F(ViewerTest, EveryKsCodePagedThroughReadsAsStored) {
    std::vector<std::string> codes;  // KS bytes
    std::vector<uint32_t> characters;
    std::string blank;  // codes with a character and no glyph, in hexadecimal
    for (int lead = 0xA1; lead <= 0xC8; lead++) {
        if (lead >= 0xAD && lead <= 0xAF) continue;
        for (int trail = 0xA1; trail <= 0xFE; trail++) {
            uint32_t ch = unicode_of_ks((unsigned char)lead, (unsigned char)trail);
            if (ch == 0) continue;
            std::string code{(char)lead, (char)trail};
            if (!drawn_visible((unsigned char)lead, (unsigned char)trail)) {
                blank += hex(code);
                continue;
            }
            codes.push_back(code);
            characters.push_back(ch);
        }
    }
    ASSERT_GT(codes.size(), 3300u);
    // Only the full-width space and the Hangul filler show nothing: the
    // euro and registered signs and ㉾ (0xA2E6-0xA2E8) are drawn too.
    EXPECT_EQ(blank, hex("\xA1\xA1") + hex("\xA4\xD4"));

    // Entries K00, K01, ... of seven full pages each (the last one shorter).
    const size_t per_entry = (size_t)CODES_A_PAGE * PAGES_AN_ENTRY;
    std::vector<std::string> lines;
    for (size_t at = 0; at < codes.size(); at += per_entry) {
        std::string line = "K" + std::to_string(10 + lines.size()) + "/";
        for (size_t i = at; i < codes.size() && i < at + per_entry; i++) line += codes[i];
        lines.push_back(line);
    }
    write_dictionary(lines);

    std::vector<snapshot> taken;
    snapshots = &taken;
    watching = *plat_current_backend();
    inner_read_key_byte = watching.read_key_byte;
    watching.read_key_byte = read_and_snap;
    plat_use_backend(&watching);

    type("K10");
    key(keys::ENTER);
    size_t pages = 0;
    for (size_t e = 0; e < lines.size(); e++) {
        if (e > 0) key(keys::DOWN);
        size_t in_entry = (std::min(codes.size(), (e + 1) * per_entry) - e * per_entry + CODES_A_PAGE - 1) / CODES_A_PAGE;
        for (size_t p = 0; p < in_entry; p++) {
            if (p > 0) key(keys::RIGHT);
            look();
            pages++;
        }
    }
    key(keys::ESC);
    EXPECT_EQ(run(), 0);
    snapshots = nullptr;
    ASSERT_EQ(taken.size(), pages);

    // Each page, read row by row as drawn, is the next run of characters.
    size_t next = 0, wrong = 0;
    for (size_t p = 0; p < taken.size(); p++) {
        for (int row = 5; row <= 9 && next < characters.size(); row++) {
            screen_cell cells[80];
            read_screen_row_as_drawn(taken[p].video.data(), taken[p].codes[row], row, cells);
            for (int column = 1; column + 1 <= 78 && next < characters.size(); column += 2) {
                // An entry's last page ends early: the rest is blank.
                if (cells[column].ch == ' ' && cells[column + 1].ch == ' ') break;
                if (cells[column].ch != characters[next] || cells[column].width != 2) {
                    if (++wrong <= 10)
                        ADD_FAILURE() << std::hex << "KS " << (unsigned)(unsigned char)codes[next][0]
                                      << (unsigned)(unsigned char)codes[next][1] << " U+" << characters[next]
                                      << " read as U+" << cells[column].ch << " width " << int(cells[column].width)
                                      << " (page " << std::dec << p << ", row " << row << ", column " << column << ")";
                }
                next++;
            }
        }
    }
    EXPECT_EQ(next, characters.size());
    EXPECT_EQ(wrong, 0u);
}
