// The picture's place and scales in the window.
#include "frontends/picture_layout.h"

namespace {

const int SCREEN_W = 640;
const int SCREEN_H = 200;
const int CRT_H = 480;  // the 4:3 shape of 640 columns

// The largest rectangle of shape sw x sh inside w x h, centred.
void fit_shape(int w, int h, int sw, int sh, picture_layout* p) {
    // Compares w/sw with h/sh by cross-multiplying, to find the side that limits the size. For
    // 640x480 inside 1000x600 the height does, giving 800x600.
    if ((long)w * sh < (long)h * sw) {
        p->w = w;
        p->h = (int)((long)w * sh / sw);
    } else {
        p->h = h;
        p->w = (int)((long)h * sw / sh);
    }
    // The division can round down to 0: 640x200 inside 1x1 gives a height of 0, raised here to 1.
    if (p->w < 1) p->w = 1;
    if (p->h < 1) p->h = 1;
}

}  // namespace

picture_layout layout_picture(int out_w, int out_h, int crt_shape, int fullscreen) {
    // Scales of 1 and no smoothing stand when the window is too small for a whole multiple.
    picture_layout p = {0, 0, SCREEN_W, SCREEN_H, 1, 1, 0};
    if (out_w < 1) out_w = 1;
    if (out_h < 1) out_h = 1;
    const int shape_h = crt_shape ? CRT_H : SCREEN_H;
    if (!crt_shape && !fullscreen) {
        // The tighter side sets the scale: 1500x700 allows 2 across and 3 down, so the picture is
        // 1280x400 at (110, 150).
        int scale = out_w / SCREEN_W < out_h / SCREEN_H ? out_w / SCREEN_W : out_h / SCREEN_H;
        if (scale >= 1) {
            p.w = SCREEN_W * scale;
            p.h = SCREEN_H * scale;
            p.scale_x = p.scale_y = scale;
        } else {
            fit_shape(out_w, out_h, SCREEN_W, SCREEN_H, &p);
        }
    } else {
        fit_shape(out_w, out_h, SCREEN_W, shape_h, &p);
        p.scale_x = p.w / SCREEN_W > 1 ? p.w / SCREEN_W : 1;
        // Measured against the 200 real lines even in the 4:3 shape, so the two scales can differ:
        // 1280x960 gives 2 and 4, and smoothing stretches the 800 lines to 960.
        p.scale_y = p.h / SCREEN_H > 1 ? p.h / SCREEN_H : 1;
        p.smooth = p.w != SCREEN_W * p.scale_x || p.h != SCREEN_H * p.scale_y;
    }
    p.x = (out_w - p.w) / 2;
    p.y = (out_h - p.h) / 2;
    return p;
}
