// The program inside the browser page.  The page runs it once for each
// job, each time on a fresh module, with the files already in its file
// system (under /kalmor, the folder the programs' DOS paths name):
//
//     (no argument)     the viewer
//     index             kalmidx: kalmor/kalmor.txt -> kalmor/kalmor.idx
//     prepare FILE      kalmprep: the word list FILE -> kalmor/kalmor.txt
//                       and its index, the report on standard output
#include "frontends/web/web_frontend.h"
#include "indexer/kalmidx.h"
#include "kalmprep/prepare.h"
#include "kalmprep/problems.h"
#include "platform/platform.h"
#include "viewer/viewer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char TEXT_FILE[] = "kalmor/kalmor.txt";
const char INDEX_FILE[] = "kalmor/kalmor.idx";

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

// kalmprep with its defaults: lines it cannot take are reported and left
// out, the rest written with their index.  One thread: the page's module
// runs without workers.  Returns 0 when a dictionary with at least one
// entry was written.
int prepare(const char* path) {
    std::string text;
    if (!read_whole_file(path, text)) {
        std::printf("The word list could not be read.\n");
        return 1;
    }
    prepare_options options;
    options.threads = 1;
    const prepare_result r = prepare_dictionary(text, options);
    switch (r.status) {
    case REFUSED_BINARY:
        std::printf("The file holds NUL bytes: binary data or UTF-16 without a byte-order mark, no word list.\n");
        return 1;
    case REFUSED_UTF32:
        std::printf("The file is UTF-32, which kalmprep does not read: convert it to UTF-8.\n");
        return 1;
    case REFUSED_TOO_BIG:
    case REFUSED_TOO_MANY_LINES:
        std::printf("The word list is too big for one dictionary (its text must stay below 2 GiB).\n");
        return 1;
    case PREPARED:
        break;
    }
    std::printf("read as %s\n", encoding_name(r.detected));
    for (const problem& p : r.problems) {
        if (p.line > 0)
            std::printf("line %ld: %s\n", p.line, problem_text(p, options.replacement).c_str());
        else
            std::printf("%s\n", problem_text(p, options.replacement).c_str());
    }
    if (r.entries == 0) {
        std::printf("%s: nothing written. Each line needs a headword, a TAB or '/', and its definition.\n",
                    r.left_out > 0 ? "Every line was left out" : "No entries");
        return 1;
    }
    if (!write_whole_file(TEXT_FILE, r.output) || !write_whole_file(INDEX_FILE, r.index)) {
        std::printf("The dictionary could not be written.\n");
        return 1;
    }
    std::printf("%s written, %s left out\n", count_of(r.entries, "entry", "entries").c_str(),
                count_of(r.left_out, "line", "lines").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    plat_start();
    if (argc >= 2 && std::strcmp(argv[1], "index") == 0) {
        web_use_tool_backend();
        kalmidx_main();
    }
    if (argc >= 3 && std::strcmp(argv[1], "prepare") == 0)
        return prepare(argv[2]);
    web_use_viewer_backend();
    kalmor_main();
}
