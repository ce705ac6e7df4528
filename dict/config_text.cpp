// KEY=VALUE lines with the spaces outside double quotes not counting.  The
// keywords are KS code, or UTF-8 as the editors of this host write them.
#include "dict/config_text.h"

#include <cstdio>
#include <cstring>

#include "dict/lookup.h"
#include "hancodes/codes.h"

namespace {

const int CONFIG_LINE_MAX = 254;  // bytes of a line that are looked at
// The most bytes of a configuration that are read: a configuration holds
// two short lines, so 64 KiB is hundreds of times any real one, while a
// file that is no configuration (a GiB of zeros, a sparse file) is read
// only this far and costs start-up a millisecond, not seconds and its
// size in memory.  The bytes after it count as past the end.
const int CONFIG_MAX_BYTES = 64 * 1024;

const int KEY_SEPARATOR = 0;
const int KEY_ENGLISH_ONLY = 1;

// Applies one complete line to out; anything malformed is skipped.
void process_config_line(char* line, settings_rec* out) {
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
        if (value[0] == '"' && value[1] != 0 && value[2] == '"') out->separator = value[1];
    } else if (key == KEY_ENGLISH_ONLY) {
        // A quote, exactly two bytes, a quote; "ON" in any case turns it on.
        if (value[0] == '"' && value[1] != 0 && value[2] != 0 && value[3] == '"') {
            char word[3] = {(char)value[1], (char)value[2], '\0'};
            upper_ascii(word);
            out->english_only = (std::strcmp(word, "ON") == 0) ? 1 : 0;
        }
    }
}

struct byte_span {
    const char* at;
    size_t left;
};

int next_span_byte(void* source) {
    byte_span* s = static_cast<byte_span*>(source);
    if (s->left == 0) return -1;
    --s->left;
    return (unsigned char)*s->at++;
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

void read_config_text(int (*next_byte)(void* source), void* source, settings_rec* out) {
    // A byte order mark, EF BB BF, is stepped over; the bytes of one cut
    // short are the line's, given back from held before the source is read on.
    static const int bom[3] = {0xEF, 0xBB, 0xBF};
    int held[3];
    int held_count = 0, held_next = 0;
    int bytes_read = 0;
    auto next = [&]() {
        if (bytes_read >= CONFIG_MAX_BYTES) return -1;
        const int b = next_byte(source);
        if (b >= 0) ++bytes_read;
        return b;
    };
    int c = next();
    while (held_count < 3 && c == bom[held_count]) {
        held[held_count++] = c;
        c = next();
    }
    if (held_count == 3) held_count = 0;
    auto take = [&]() {
        if (held_next < held_count) return held[held_next++];
        const int now = c;
        c = now == -1 ? -1 : next();
        return now;
    };
    char line[CONFIG_LINE_MAX + 2];
    int length = 0;
    line[0] = '\0';
    int b = take();
    while (b != -1) {
        const int next = take();
        if (b > 13 && length < CONFIG_LINE_MAX) {
            line[length++] = (char)b;
            line[length] = '\0';
        }
        if (b == 13 || b == 10 || next == -1) {
            process_config_line(line, out);
            length = 0;
            line[0] = '\0';
        }
        b = next;
    }
}

void read_config_bytes(const char* text, size_t n, settings_rec* out) {
    byte_span span{text, n};
    read_config_text(next_span_byte, &span, out);
}

int config_separator_line(unsigned char c, char line[CONFIG_SEPARATOR_LINE_SIZE + 1]) {
    return std::snprintf(line, CONFIG_SEPARATOR_LINE_SIZE + 1, "%s = \"%c\"\r\n", config_keywords[KEY_SEPARATOR], c);
}
