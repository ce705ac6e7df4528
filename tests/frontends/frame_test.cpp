// What every frontend draws and when: the LCD picture of the video memory
// (both banks, only the lines asked for) and the rule that a frame is due
// once the video version moves.
#include "frontends/lcd_picture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint32_t INK = 1, GLASS = 2, UNTOUCHED = 7;

TEST(LcdPicture, EachBitIsOnePixelFromItsBankAndOtherLinesStay) {
    std::vector<unsigned char> video(VIDEO_MEMORY_SIZE, 0);
    video[video_line_offset(0)] = 0x80;                         // line 0, pixel 0
    video[video_line_offset(1) + VIDEO_LINE_BYTES - 1] = 0x01;  // line 1 (second bank), pixel 639
    video[video_line_offset(199) + 1] = 0xA0;                   // line 199, pixels 8 and 10
    std::vector<uint32_t> pixels(LCD_WIDTH * LCD_HEIGHT, UNTOUCHED);
    unpack_scan_lines(video.data(), 0, 1, INK, GLASS, pixels.data());
    unpack_scan_lines(video.data(), 199, 199, INK, GLASS, pixels.data());
    auto at = [&](int x, int y) { return pixels[y * LCD_WIDTH + x]; };
    EXPECT_EQ(at(0, 0), INK);
    EXPECT_EQ(at(1, 0), GLASS);
    EXPECT_EQ(at(639, 0), GLASS);
    EXPECT_EQ(at(639, 1), INK);
    EXPECT_EQ(at(638, 1), GLASS);
    EXPECT_EQ(at(8, 199), INK);
    EXPECT_EQ(at(9, 199), GLASS);
    EXPECT_EQ(at(10, 199), INK);
    EXPECT_EQ(at(0, 2), UNTOUCHED) << "a line not asked for";
    EXPECT_EQ(at(639, 198), UNTOUCHED);
}

TEST(LcdPicture, RgbaPixelIsTheCanvasByteOrder) {
    const uint32_t p = rgba_pixel(0x123456);
    unsigned char bytes[4];
    std::memcpy(bytes, &p, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x56);
    EXPECT_EQ(bytes[3], 0xFF);
}

TEST(FrameRule, DueUntilShownThenOnlyWhenTheVersionMovesOrThePictureIsLost) {
    plat_shown_frame shown = {};
    EXPECT_TRUE(plat_frame_due(&shown)) << "nothing shown yet";
    plat_frame_shown(&shown);
    EXPECT_FALSE(plat_frame_due(&shown));
    EXPECT_FALSE(plat_frame_due(&shown)) << "a look changes nothing";
    plat_video_written();
    EXPECT_TRUE(plat_frame_due(&shown)) << "the video memory changed";
    plat_frame_shown(&shown);
    EXPECT_FALSE(plat_frame_due(&shown));
    shown.valid = 0;
    EXPECT_TRUE(plat_frame_due(&shown)) << "the host lost its picture";
}

}  // namespace
