// The window's picture: whole scales with square pixels, sharp scaling
// (whole scales, then smooth) in the 4:3 shape and full screen.
#include "frontends/picture_layout.h"

#include <gtest/gtest.h>

namespace {

struct layout_case {
    const char* name;
    int out_w, out_h, crt, fullscreen;
    picture_layout want;
};

const layout_case cases[] = {
    // square pixels in a window: pixel for pixel, centred in the bezel
    {"2x window", 1280, 400, 0, 0, {0, 0, 1280, 400, 2, 2, 0}},
    {"room for 2x only", 1400, 500, 0, 0, {60, 50, 1280, 400, 2, 2, 0}},
    {"1x", 700, 300, 0, 0, {30, 50, 640, 200, 1, 1, 0}},
    {"smaller than 1x keeps the shape", 320, 200, 0, 0, {0, 50, 320, 100, 1, 1, 0}},
    // the 4:3 shape: 2.4 rows a pixel row, first drawn at whole scales
    {"4:3 at 1x", 640, 480, 1, 0, {0, 0, 640, 480, 1, 2, 1}},
    {"4:3 at 2x", 1280, 960, 1, 0, {0, 0, 1280, 960, 2, 4, 1}},
    {"4:3 in a wide window", 1600, 960, 1, 0, {160, 0, 1280, 960, 2, 4, 1}},
    // full screen fills the screen in its shape
    {"full screen 1024x768", 1024, 768, 0, 1, {0, 224, 1024, 320, 1, 1, 1}},
    {"full screen 1920x1080", 1920, 1080, 0, 1, {0, 240, 1920, 600, 3, 3, 0}},
    {"full screen 4:3 on 1024x768", 1024, 768, 1, 1, {0, 0, 1024, 768, 1, 3, 1}},
    {"full screen 4:3 on 1920x1080", 1920, 1080, 1, 1, {240, 0, 1440, 1080, 2, 5, 1}},
};

TEST(PictureLayout, WholeScalesThenSmooth) {
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        picture_layout p = layout_picture(c.out_w, c.out_h, c.crt, c.fullscreen);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.w, c.want.w);
        EXPECT_EQ(p.h, c.want.h);
        EXPECT_EQ(p.scale_x, c.want.scale_x);
        EXPECT_EQ(p.scale_y, c.want.scale_y);
        EXPECT_EQ(p.smooth, c.want.smooth);
    }
}

}  // namespace
