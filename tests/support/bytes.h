// Test helpers for byte strings: the KS code of a UTF-8 text, and bytes
// spelled out in hexadecimal so that a failed comparison shows them.
#pragma once
#include <iconv.h>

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
