// The reverse-video title line (row 0) and status line (row 11).
#pragma once

extern const char version_string[];   // "Ver " and KALMOR_VERSION

void draw_title_line();
void draw_status_line();
