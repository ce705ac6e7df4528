// iconv for the page: UTF-8 to EUC-KR (KS X 1001), which the preparation
// code asks of the C library.  The browser's C library can decode legacy
// character sets but not encode them, so this file stands in for its
// iconv.  The table comes from the browser's own EUC-KR decoder (the
// Encoding Standard's, which in the two-byte range A1-FE x A1-FE is KS X
// 1001), read once, when a converter is first opened.  Every other pair of
// character sets is refused with EINVAL, as an iconv without them does.
#include <emscripten.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

const int KS_BYTES = 94;                       // 0xA1..0xFE, for lead and trail alike
const int KS_PAIRS = KS_BYTES * KS_BYTES;

// Fills out[i] with the code point of the pair (0xA1 + i / 94, 0xA1 + i % 94),
// 0 where the pair is no character.  Returns 0, or -1 without a decoder.
EM_JS(int, page_ks_code_points, (uint16_t* out, int pairs), {
    var bytes = new Uint8Array(pairs * 2);
    for (var i = 0; i < pairs; i++) {
        bytes[2 * i] = 0xA1 + Math.floor(i / 94);
        bytes[2 * i + 1] = 0xA1 + i % 94;
    }
    var text;
    try { text = new TextDecoder('euc-kr').decode(bytes); } catch (e) { return -1; }
    if (text.length != pairs) return -1;   // every pair decodes to one BMP character or U+FFFD
    for (var i = 0; i < pairs; i++) {
        var c = text.charCodeAt(i);
        HEAPU16[(out >> 1) + i] = c == 0xFFFD ? 0 : c;
    }
    return 0;
});

struct ks_char {
    uint16_t code_point;
    uint16_t ks;          // lead byte high
};

ks_char by_code_point[KS_PAIRS];
int known = -1;           // entries in by_code_point; -1 before the table was read

int load_table()
{
    if (known >= 0)
        return known > 0 ? 0 : -1;
    static uint16_t code_points[KS_PAIRS];
    known = 0;
    if (page_ks_code_points(code_points, KS_PAIRS) != 0)
        return -1;
    for (int i = 0; i < KS_PAIRS; i++)
        if (code_points[i])
            by_code_point[known++] = {code_points[i], (uint16_t)((0xA1 + i / KS_BYTES) << 8 | (0xA1 + i % KS_BYTES))};
    std::stable_sort(by_code_point, by_code_point + known,
                     [](const ks_char& a, const ks_char& b) { return a.code_point < b.code_point; });
    return 0;
}

// The KS code of a code point, or 0 when KS X 1001 has none.  The first
// of two pairs with the same character wins.
unsigned ks_of(uint32_t cp)
{
    const ks_char* end = by_code_point + known;
    const ks_char* at = std::lower_bound((const ks_char*)by_code_point, end, cp,
                                         [](const ks_char& a, uint32_t v) { return a.code_point < v; });
    return (at != end && at->code_point == cp) ? at->ks : 0;
}

bool names(const char* name, const char* a, const char* b)
{
    return strcasecmp(name, a) == 0 || strcasecmp(name, b) == 0;
}

// The one converter; its handle is any pointer that is not (iconv_t)-1.
char converter;

// One UTF-8 character at s (n bytes there): its length, 0 when more
// bytes are needed, -1 when the bytes are no UTF-8.
int utf8_char(const unsigned char* s, size_t n, uint32_t* cp)
{
    int len = s[0] < 0x80 ? 1 : s[0] < 0xC2 ? -1 : s[0] < 0xE0 ? 2 : s[0] < 0xF0 ? 3 : s[0] < 0xF5 ? 4 : -1;
    if (len < 0)
        return -1;
    if ((size_t)len > n) {
        for (size_t i = 1; i < n; i++)
            if ((s[i] & 0xC0) != 0x80)
                return -1;
        return 0;
    }
    uint32_t v = len == 1 ? s[0] : s[0] & (0x7F >> len);
    for (int i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80)
            return -1;
        v = v << 6 | (s[i] & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return -1;
    *cp = v;
    return len;
}

}  // namespace

extern "C" {

iconv_t iconv_open(const char* to, const char* from)
{
    if (!names(to, "EUC-KR", "EUCKR") || !names(from, "UTF-8", "UTF8") || load_table() != 0) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    return (iconv_t)&converter;
}

int iconv_close(iconv_t) { return 0; }

// As POSIX: converts what fits, advancing *in and *out; -1 with EILSEQ at
// a character KS X 1001 lacks (or bytes that are no UTF-8), EINVAL at an
// incomplete character at the end, E2BIG when out is full.  The converter
// keeps no state, so a reset (in or *in null) does nothing.
size_t iconv(iconv_t, char** in, size_t* in_left, char** out, size_t* out_left)
{
    if (!in || !*in)
        return 0;
    while (*in_left > 0) {
        uint32_t cp = 0;
        int len = utf8_char((const unsigned char*)*in, *in_left, &cp);
        if (len <= 0) {
            errno = len == 0 ? EINVAL : EILSEQ;
            return (size_t)-1;
        }
        unsigned ks = cp < 0x80 ? cp : ks_of(cp);
        if (cp >= 0x80 && ks == 0) {
            errno = EILSEQ;
            return (size_t)-1;
        }
        size_t need = cp < 0x80 ? 1 : 2;
        if (*out_left < need) {
            errno = E2BIG;
            return (size_t)-1;
        }
        if (need == 1) {
            *(*out)++ = (char)ks;
        } else {
            *(*out)++ = (char)(ks >> 8);
            *(*out)++ = (char)(ks & 0xFF);
        }
        *out_left -= need;
        *in += len;
        *in_left -= (size_t)len;
    }
    return 0;
}

}  // extern "C"
