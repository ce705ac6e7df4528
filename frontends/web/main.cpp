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
#include "viewer/viewer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char TEXT_FILE[] = "kalmor/kalmor.txt";
const char INDEX_FILE[] = "kalmor/kalmor.idx";

bool read_all(const char* path, std::string& out)
{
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

bool write_all(const char* path, const std::string& data)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// kalmprep with its defaults, lines it cannot take reported and left out.
// Returns 0 when a dictionary with at least one entry was written.
int prepare(const char* path)
{
    std::string text;
    if (!read_all(path, text)) {
        std::printf("The word list could not be read.\n");
        return 1;
    }
    const prepare_result r = prepare_dictionary(text, prepare_options());
    for (const problem& p : r.problems) {
        if (p.line > 0)
            std::printf("line %ld: %s\n", p.line, p.text.c_str());
        else
            std::printf("%s\n", p.text.c_str());
    }
    if (r.detected == ENCODING_AUTO)
        return 1;
    if (r.entries == 0) {
        std::printf("No entries: the word list needs lines of a headword, a TAB or '/', and its definition.\n");
        return 1;
    }
    if (!write_all(TEXT_FILE, r.output) || !write_all(INDEX_FILE, build_index(r.output))) {
        std::printf("The dictionary could not be written.\n");
        return 1;
    }
    std::printf("%ld entries written (%s input), %ld lines left out\n", r.entries,
                r.detected == ENCODING_UTF8 ? "UTF-8" : "EUC-KR", r.left_out);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "index") == 0) {
        web_use_tool_backend();
        kalmidx_main();
    }
    if (argc >= 3 && std::strcmp(argv[1], "prepare") == 0)
        return prepare(argv[2]);
    web_use_viewer_backend();
    kalmor_main();
}
