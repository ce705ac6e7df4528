// Where the window puts the 640x200 screen, and how it scales it there.
#pragma once

struct picture_layout {
    int x, y, w, h;        // the picture's rectangle in the window
    int scale_x, scale_y;  // whole-number scales the screen is first drawn at
    int smooth;            // 1: that picture is then scaled smoothly to w x h
};

// The layout of the screen in a window of out_w x out_h pixels.  With
// square pixels in a window (crt_shape 0, fullscreen 0): the largest
// whole multiple of 640x200 that fits, centred, drawn pixel for pixel (a
// window smaller than 640x200 gets the largest rectangle of its shape).
// In the 4:3 shape of a CRT (640x480) or full screen: the largest
// rectangle of the shape that fits, centred; the screen is drawn at the
// largest whole scales that fit inside it, then smoothly scaled to it, so
// that every stroke keeps one thickness and the picture fills the screen.
// Where those whole scales fill the rectangle exactly, nothing is smoothed.
picture_layout layout_picture(int out_w, int out_h, int crt_shape, int fullscreen);
