// KS code to Johab code conversion and ASCII case folding.
// Strings are changed in place and never change length.
#pragma once
#include <cstdint>

extern const unsigned char ks_johab_table[3760 * 2];       // rows 0xA1-0xC8, high byte first
extern const unsigned char hanja_reading_table[4888 * 2];  // rows 0xCA-0xFD, high byte first

void ks_to_johab(unsigned char& lead, unsigned char& trail);
void string_ks_to_johab(char* text);
void upper_ascii(char* text);
uint16_t key_to_upper(uint16_t value);
uint16_t key_to_lower(uint16_t value);
