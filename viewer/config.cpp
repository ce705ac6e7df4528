// The configuration file "a:\kalmor\kalmor.cfg".
//
// Lines end with CR or LF (CR LF is one line end and an empty line, which
// counts for nothing); every other byte 0-13 is dropped.  A line is
// KEY=VALUE with the spaces outside double quotes not counting; only its
// first 254 bytes are looked at.  Later lines override earlier ones.  The
// keywords are KS code, or UTF-8 as the editors of this host write them;
// a UTF-8 byte order mark at the start of the file is stepped over.  Only
// the first 64 KiB of the file are read (CONFIG_MAX_BYTES).
#include "viewer/config.h"

#include <cstring>

#include "dict/lookup.h"
#include "dict/paths.h"
#include "dict/settings.h"
#include "hancodes/codes.h"
#include "platform/platform.h"

namespace {

const int CONFIG_LINE_MAX = 254;  // bytes of a line that are looked at
// The most bytes of the file that are read: a configuration holds two
// short lines, so 64 KiB is hundreds of times any real one, while a file
// that is no configuration (a GiB of zeros, a sparse file) is read only
// this far and costs start-up a millisecond, not seconds and its size in
// memory.  The bytes after it count as past the end of the file.
const int CONFIG_MAX_BYTES = 64 * 1024;

// The next byte of the configuration, as plat_read_byte gives it, or -1
// once CONFIG_MAX_BYTES have been read (*count counts them).
int config_byte(plat_file f, int* count) {
    if (*count >= CONFIG_MAX_BYTES) return -1;
    const int c = plat_read_byte(f);
    if (c >= 0) ++*count;
    return c;
}

const int KEY_SEPARATOR = 0;
const int KEY_ENGLISH_ONLY = 1;

// Applies one complete line to the settings; anything malformed is skipped.
void process_config_line(char* line) {
    if (line[0] == '\0') return;
    normalize_config_line(line);
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return;
    *equals = '\0';
    const unsigned char* value = reinterpret_cast<const unsigned char*>(equals + 1);

    int key = -1;
    for (int i = 0; std::strcmp(config_keywords[i], "END") != 0; i++) {
        if (std::strcmp(line, config_keywords[i]) == 0 || std::strcmp(line, config_keywords_utf8[i]) == 0) {
            key = i;
            break;
        }
    }
    if (key == KEY_SEPARATOR) {
        // A quote, exactly one byte, a quote.
        if (value[0] == '"' && value[1] != 0 && value[2] == '"') settings.separator = value[1];
    } else if (key == KEY_ENGLISH_ONLY) {
        // A quote, exactly two bytes, a quote; "ON" in any case turns it on.
        if (value[0] == '"' && value[1] != 0 && value[2] != 0 && value[3] == '"') {
            char word[3] = {(char)value[1], (char)value[2], '\0'};
            upper_ascii(word);
            settings.english_only = (std::strcmp(word, "ON") == 0) ? 1 : 0;
        }
    }
}

}  // namespace

const char* const config_keywords[3] = {
    "\xba\xd0\xb8\xae\xb9\xae\xc0\xda",  // 분리문자 (separator)
    "\xbf\xb5\xbe\xee\xb8\xf0\xb5\xe5",  // 영어모드 (English mode)
    "END",                               // end mark, no keyword
};

const char* const config_keywords_utf8[2] = {
    "\xeb\xb6\x84\xeb\xa6\xac\xeb\xac\xb8\xec\x9e\x90",  // 분리문자
    "\xec\x98\x81\xec\x96\xb4\xeb\xaa\xa8\xeb\x93\x9c",  // 영어모드
};

void normalize_config_line(char* line) {
    trim_spaces(line);
    bool in_quotes = false;
    size_t i = 0;
    while (line[i] != '\0') {
        unsigned char c = (unsigned char)line[i];
        if (c == '"') {
            in_quotes = !in_quotes;
            i++;
        } else if (c == ' ' && !in_quotes) {
            std::memmove(line + i, line + i + 1, std::strlen(line + i + 1) + 1);
        } else {
            i++;
        }
    }
}

void read_config() {
    plat_file f = plat_open_read(VIEWER_CONFIG_PATH);
    if (f == PLAT_NO_FILE) return;
    char line[256];
    int length = 0;
    line[0] = '\0';
    int count = 0;
    int c = config_byte(f, &count);
    // A byte order mark: EF BB BF.
    static const int bom[3] = {0xEF, 0xBB, 0xBF};
    int bom_seen = 0;
    while (bom_seen < 3 && c == bom[bom_seen]) {
        bom_seen++;
        c = config_byte(f, &count);
    }
    if (bom_seen > 0 && bom_seen < 3) {
        // Not a byte order mark after all: its bytes are the line's.
        plat_seek(f, 0);
        count = 0;
        c = config_byte(f, &count);
    }
    while (c != -1) {
        int next = config_byte(f, &count);
        if (c > 13 && length < CONFIG_LINE_MAX) {
            line[length++] = (char)c;
            line[length] = '\0';
        }
        if (c == 13 || c == 10 || next == -1) {
            process_config_line(line);
            length = 0;
            line[0] = '\0';
        }
        c = next;
    }
    plat_close(f);
}
