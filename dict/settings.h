// The viewer's settings, read from the configuration file.
#pragma once

struct settings_rec {
    unsigned char separator;  // ends the headword of a dictionary line; default '/'
    int english_only;         // definitions drawn byte by byte in the half-width font
};

// What the viewer goes by without a configuration file: '/' and off.
extern const settings_rec default_settings;
extern settings_rec settings;
// Puts back default_settings; returns nothing.
void reset_settings();
