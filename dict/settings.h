// The viewer's settings, read from the configuration file.
#pragma once

struct settings_rec {
    unsigned char separator;  // ends the headword of a dictionary line; default '/'
    int english_only;         // definitions drawn byte by byte in the half-width font
};

extern settings_rec settings;
// Puts back the defaults ('/' and off); returns nothing.
void reset_settings();
