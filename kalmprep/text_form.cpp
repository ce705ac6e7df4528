/*
 * Tells the form of a file from its bytes and rewrites UTF-16 or CR-ended text as UTF-8 or
 * LF-ended text. The input is only read, and the rewritten text is a new string. utf16_to_utf8
 * does not skip a byte-order mark: one left in front is converted like any other character.
 */
#include "kalmprep/text_form.h"

#include <cstring>

#include "kalmprep/ks_unicode.h"

namespace {
// NUL bytes this far into a file without a byte-order mark mean it is no
// word list: text in UTF-8 or EUC-KR has none.
const size_t BINARY_PROBE_BYTES = 1 << 16;
}  // namespace

text_form detect_text_form(const unsigned char* d, size_t n) {
    // Must come before the UTF-16 test, because FF FE 00 00 also starts with the UTF-16LE mark FF
    // FE.
    if (n >= 4 && ((d[0] == 0xFF && d[1] == 0xFE && d[2] == 0 && d[3] == 0) ||
                   (d[0] == 0 && d[1] == 0 && d[2] == 0xFE && d[3] == 0xFF)))
        return FORM_UTF32;
    if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return FORM_UTF8_BOM;
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) return FORM_UTF16LE;
    if (n >= 2 && d[0] == 0xFE && d[1] == 0xFF) return FORM_UTF16BE;
    if (std::memchr(d, 0, n < BINARY_PROBE_BYTES ? n : BINARY_PROBE_BYTES)) return FORM_BINARY;
    return FORM_PLAIN;
}

size_t bom_length(text_form form) {
    switch (form) {
    case FORM_UTF8_BOM: return 3;
    case FORM_UTF16LE:
    case FORM_UTF16BE: return 2;
    case FORM_UTF32: return 4;
    default: return 0;
    }
}

std::string utf16_to_utf8(const unsigned char* d, size_t n, bool little_endian) {
    std::string out;
    // Enough for the worst case, where a two-byte unit becomes three bytes; a surrogate pair turns
    // four bytes into four.
    out.reserve(n + n / 2);
    auto unit = [&](size_t i) -> unsigned {
        return little_endian ? unsigned(d[i]) | unsigned(d[i + 1]) << 8 : unsigned(d[i]) << 8 | unsigned(d[i + 1]);
    };
    unsigned char buf[4];
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < n) {
            const unsigned low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Only an unpaired surrogate is still in this range. It uses up its own unit alone, so a
        // line break right after it is kept.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            out.push_back('\xFF');
            continue;
        }
        out.append(reinterpret_cast<const char*>(buf), utf8_encode(cp, buf));
    }
    if (i < n) out.push_back('\xFF');
    return out;
}

bool has_cr_line_ends(const unsigned char* d, size_t n) {
    return n > 0 && !std::memchr(d, '\n', n) && std::memchr(d, '\r', n);
}

std::string cr_to_lf(const unsigned char* d, size_t n) {
    std::string out(reinterpret_cast<const char*>(d), n);
    // Replaces byte for byte, so a CR LF pair would become two line ends.
    for (char& c : out)
        if (c == '\r') c = '\n';
    return out;
}
