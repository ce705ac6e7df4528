// An arbitrary configuration file through read_config, against a plain
// model of the file's rules: separator and english_only end up at their
// defaults or as the last well-formed line for each keyword set them.  A
// read fault part way through must read as the end of the file.  The
// line normaliser is checked on its own against the same model.
//
// Input: a flags byte (bit 0: make reads fail after a budget taken from
// the next two bytes; bit 1: no file at all), then the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "dict/settings.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_files.h"
#include "viewer/config.h"
#include "tests/fuzz/fuzz_support.h"
#include "platform/test_hooks.h"

namespace {

const std::string separator_keyword = "\xba\xd0\xb8\xae\xb9\xae\xc0\xda";               // 분리문자 in KS code
const std::string english_keyword = "\xbf\xb5\xbe\xee\xb8\xf0\xb5\xe5";                 // 영어모드
const std::string separator_utf8 = "\xeb\xb6\x84\xeb\xa6\xac\xeb\xac\xb8\xec\x9e\x90";  // the same in UTF-8
const std::string english_utf8 = "\xec\x98\x81\xec\x96\xb4\xeb\xaa\xa8\xeb\x93\x9c";

// Spaces off both ends, then every space outside double quotes removed.
std::string model_normalize(const std::string& line) {
    size_t a = 0, b = line.size();
    while (b > 1 && line[b - 1] == ' ') --b;
    while (a < b && line[a] == ' ') ++a;
    std::string out;
    bool in_quotes = false;
    for (size_t i = a; i < b; ++i) {
        const char c = line[i];
        if (c == '"') in_quotes = !in_quotes;
        else if (c == ' ' && !in_quotes) continue;
        out += c;
    }
    return out;
}

struct model_settings {
    unsigned char separator = '/';
    int english_only = 0;
};

void model_line(const std::string& raw, model_settings& s) {
    if (raw.empty()) return;
    const std::string line = model_normalize(raw);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == separator_keyword || key == separator_utf8) {
        if (value.size() >= 3 && value[0] == '"' && value[2] == '"') s.separator = (unsigned char)value[1];
    } else if (key == english_keyword || key == english_utf8) {
        if (value.size() >= 4 && value[0] == '"' && value[3] == '"')
            s.english_only = (value[1] == 'O' || value[1] == 'o') && (value[2] == 'N' || value[2] == 'n');
    }
}

model_settings model_file(const unsigned char* data, size_t n) {
    model_settings s;
    std::string line;
    // A UTF-8 byte order mark at the start is no part of the first line.
    const size_t start = n >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
    for (size_t i = start; i < n; ++i) {
        const unsigned char c = data[i];
        if (c > 13 && line.size() < 254) line += (char)c;
        if (c == 13 || c == 10 || i + 1 == n) {
            model_line(line, s);
            line.clear();
        }
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    headless_install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    size_t at = 1;
    long budget = -1;
    if ((flags & 1) && size >= 3) {
        budget = 1 + (data[1] | data[2] << 8);  // 0 would disarm
        at = 3;
    }
    const unsigned char* file = data + at;
    const size_t n = size - at;
    const bool missing = (flags & 2) != 0;

    reset_settings();
    plat_reset_faults();
    if (missing) unlink("kalmor/kalmor.cfg");
    else write_kalmor_file("kalmor.cfg", file, n);
    if (budget >= 0) plat_fail_read_after(budget);
    read_config();
    plat_reset_faults();

    model_settings expect;
    if (!missing) expect = model_file(file, budget >= 0 && (size_t)budget < n ? (size_t)budget : n);
    CHECK(settings.separator == expect.separator);
    CHECK(settings.english_only == expect.english_only);

    // The normaliser on the file's first 255 bytes taken as one line.
    std::string line((const char*)file, n < 255 ? n : 255);
    line = line.c_str();
    char buf[256];
    memcpy(buf, line.c_str(), line.size() + 1);
    normalize_config_line(buf);
    CHECK(model_normalize(line) == buf);

    reset_settings();
    return 0;
}
