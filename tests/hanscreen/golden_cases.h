// Small reference renderings of the graphics text screen, kept as PBM
// images under golden/: each case draws a few strings on a fresh screen
// and keeps the top-left rectangle of cells it used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct golden_line {
    int16_t column, row;
    std::string text;    // Johab or KS, as the case's johab_input says
    uint8_t attributes;  // reverse or 0
};

struct golden_case {
    const char* name;  // file golden/<name>.pbm
    uint16_t johab_input;
    int16_t window_left, window_right;
    int16_t columns, rows;  // the kept rectangle, from cell (0, 0)
    std::vector<golden_line> lines;
};

const std::vector<golden_case>& golden_cases();

// A digest of the three fonts, kept as golden/fonts.sum beside the
// images so that a stale image is told from a renderer fault.
std::string font_digest();

// Draws the case on a fresh headless screen; returns its rectangle as a
// binary PBM (P4), lit pixels black.
std::string render_golden(const golden_case& c);
