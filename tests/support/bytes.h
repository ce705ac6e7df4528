// Test helpers for byte strings: the KS code of a UTF-8 text, and bytes
// spelled out in hexadecimal so that a failed comparison shows them.
#pragma once
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

// EUC-KR bytes of a UTF-8 string (the form of the dictionary and of the
// programs' messages).  A text that has no KS form is a broken fixture.
inline std::string ks(const std::string& utf8) {
    iconv_t cd = iconv_open("EUC-KR", "UTF-8");
    if (cd == (iconv_t)-1) throw std::runtime_error("no EUC-KR converter");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = &out[0];
    size_t out_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &o, &out_left);
    iconv_close(cd);
    if (r == (size_t)-1 || in_left != 0) throw std::runtime_error("not representable in EUC-KR: " + utf8);
    out.resize(out.size() - out_left);
    return out;
}

// The Unicode character of one KS code through the C library's EUC-KR;
// 0 when the code has none.
inline uint32_t unicode_of_ks(unsigned char lead, unsigned char trail) {
    iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
    if (cd == (iconv_t)-1) throw std::runtime_error("no EUC-KR converter");
    char in[2] = {(char)lead, (char)trail};
    char* ip = in;
    size_t il = 2;
    unsigned char out[4] = {};
    char* op = reinterpret_cast<char*>(out);
    size_t ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == (size_t)-1 || ol != 0) return 0;
    return out[0] | out[1] << 8 | out[2] << 16 | (uint32_t)out[3] << 24;
}

// Appends the UTF-8 form of code point ch (below U+10000) to s.
inline void append_utf8(std::string& s, uint32_t ch) {
    if (ch < 0x80) {
        s += (char)ch;
    } else if (ch < 0x800) {
        s += (char)(0xC0 | (ch >> 6));
        s += (char)(0x80 | (ch & 0x3F));
    } else {
        s += (char)(0xE0 | (ch >> 12));
        s += (char)(0x80 | ((ch >> 6) & 0x3F));
        s += (char)(0x80 | (ch & 0x3F));
    }
}

// "B0 A1 61 " for the bytes B0 A1 61.
inline std::string hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}
