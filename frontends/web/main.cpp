// The program inside the browser page.  The page runs it once for each
// job, each time on a fresh module, with the files already in its file
// system (under /kalmor, the folder the programs' DOS paths name):
//
//     (no argument)     the viewer
//     index             kalmidx: kalmor/kalmor.txt -> kalmor/kalmor.idx
//     prepare FILE NAME [C]
//                       kalmprep: the word list FILE (called NAME in the
//                       report), split at TAB or C ('/' by default) ->
//                       kalmor/kalmor.txt and its index, and kalmor.cfg
//                       for another separator; the report on standard output
//     config C          kalmor/kalmor.cfg for the separator C (none for '/')
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/web/web_frontend.h"
#include "indexer/kalmidx.h"
#include "kalmprep/prepare.h"
#include "kalmprep/report.h"
#include "platform/platform.h"
#include "viewer/config.h"
#include "viewer/viewer.h"

namespace {

const char TEXT_FILE[] = "kalmor/kalmor.txt";
const char INDEX_FILE[] = "kalmor/kalmor.idx";
const char CONFIG_FILE[] = "kalmor/kalmor.cfg";

bool read_whole_file(const char* path, std::string& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_whole_file(const char* path, const std::string& data) {
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Writes the configuration that makes the viewer split at separator, or
// none for the viewer's default.  False when it could not be written.
bool write_config(unsigned char separator) {
    if (separator == default_settings.separator) return true;
    char line[CONFIG_SEPARATOR_LINE_SIZE + 1];
    return write_whole_file(CONFIG_FILE, std::string(line, size_t(config_separator_line(separator, line))));
}

// kalmprep with its defaults but the separator: lines it cannot take are
// reported and left out, the rest written with their index (and the
// configuration for another separator), the report in kalmprep's own
// words on standard output.  One thread: the page's module runs without
// workers.  Returns 0 when a dictionary with at least one entry was
// written.
int prepare(const char* path, const std::string& name, unsigned char separator) {
    const auto say = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    std::string input;
    if (!read_whole_file(path, input)) {
        say("kalmprep: cannot read " + name);
        return 1;
    }
    prepare_options options;
    options.threads = 1;
    options.separator = separator;
    options.separator_asked = separator != options.separator;
    prepared_dictionary d;
    prepare_word_list(reinterpret_cast<const unsigned char*>(input.data()), input.size(), options, &d);
    std::string().swap(input);
    if (d.status == PREPARED) say(encoding_report(d, name));
    report_style style;
    style.replacement = options.replacement;
    report_problems(d.problems, name, style, say);
    const std::string refused = refusal_report(d, name);
    if (!refused.empty()) {
        say(refused);
        return 1;
    }
    std::string text(d.text_size, '\0'), index;
    write_dictionary(
        d, 1,
        [&](uint64_t offset, const char* data, size_t n) {
            std::memcpy(&text[offset], data, n);
            return true;
        },
        &index);
    if (!write_whole_file(TEXT_FILE, text) || !write_whole_file(INDEX_FILE, index) || !write_config(separator)) {
        say("kalmprep: the dictionary could not be written");
        return 1;
    }
    say(written_report(d, "the page"));
    return 0;
}

// The separator a job names ("/" when it names none).
unsigned char separator_of(int argc, char** argv, int at) {
    return at < argc && argv[at][0] && !argv[at][1] ? (unsigned char)argv[at][0] : '/';
}

}  // namespace

int main(int argc, char** argv) {
    plat_start();
    if (argc >= 2 && std::strcmp(argv[1], "index") == 0) {
        web_use_tool_backend();
        kalmidx_main();
    }
    if (argc >= 4 && std::strcmp(argv[1], "prepare") == 0) return prepare(argv[2], argv[3], separator_of(argc, argv, 4));
    if (argc >= 2 && std::strcmp(argv[1], "config") == 0) return write_config(separator_of(argc, argv, 2)) ? 0 : 1;
    web_use_viewer_backend();
    kalmor_main();
}
