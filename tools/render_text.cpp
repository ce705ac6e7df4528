// render_text: draws text with the viewer's renderer on the headless
// screen and writes the screen as a 640x200 PBM image, to look at.
//
//   render_text OUT.pbm [--reverse] [--ks] [--column N] TEXT...
//
// Each TEXT (UTF-8) is drawn on its own row, from row 0, starting at
// column N (default 0).  By default the text is turned into Johab code
// (every Hangul syllable, lone jamo, symbols; hanja stay hanja and draw
// blank); with --ks it is turned into KS code and converted by the
// renderer as the viewer's dictionary text is (hanja become their
// reading).  A character with no code in the chosen set becomes '?'.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hanscreen/effects.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "platform/headless.h"

namespace {

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t utf8_length(unsigned char b) {
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// One character at a time, so that one unknown character costs only
// itself; ASCII is copied as it is (glibc's JOHAB has no backslash).
std::string from_utf8(const char* text, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == (iconv_t)-1) {
        std::perror("iconv_open");
        std::exit(1);
    }
    std::string out;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n;) {
        const unsigned char b = (unsigned char)text[i];
        if (b < 0x80) {
            out += (char)b;
            ++i;
            continue;
        }
        size_t len = utf8_length(b);
        if (i + len > n) len = n - i;
        char in[4], converted[8];
        std::memcpy(in, text + i, len);
        char* ip = in;
        char* op = converted;
        size_t il = len, ol = sizeof converted;
        if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0) {
            out += '?';
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(converted, (size_t)(op - converted));
        }
        i += len;
    }
    iconv_close(cd);
    return out;
}

void usage() {
    std::fprintf(stderr, "usage: render_text OUT.pbm [--reverse] [--ks] [--column N] TEXT...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    const char* out_path = argv[1];
    bool reversed = false, ks = false;
    int column = 0, first = 2;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        const std::string opt = argv[first];
        if (opt == "--reverse") reversed = true;
        else if (opt == "--ks") ks = true;
        else if (opt == "--column" && first + 1 < argc) column = std::atoi(argv[++first]);
        else if (opt == "--") {
            ++first;
            break;
        } else usage();
    }

    headless_install();
    reset_text_state();
    set_graphics_mode();
    init_text_state();
    clear_attributes();
    text_state.johab_input = ks ? 0 : 1;
    if (reversed) text_state.attributes |= reverse;
    for (int i = first, row = 0; i < argc; ++i, ++row) {
        const std::string text = from_utf8(argv[i], ks ? "EUC-KR" : "JOHAB");
        draw_text((int16_t)column, (int16_t)row, text.c_str());
    }
    if (headless_write_pbm(out_path) != 0) {
        std::fprintf(stderr, "render_text: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}
