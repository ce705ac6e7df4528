// kalmprep: makes a dictionary text file (and its index) that the viewer
// searches correctly, from a word list in UTF-8 or EUC-KR; or checks one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kalmor_version.h"
#include "kalmprep/prepare.h"

namespace {

const char* const usage_text =
    "Usage: kalmprep [options] INPUT -o OUTPUT\n"
    "       kalmprep --check FILE\n"
    "\n"
    "Turns a word list into a dictionary text file for kalmor: EUC-KR, every\n"
    "line ending CR LF, headword, separator, definition, sorted the way the\n"
    "viewer searches.  Each input line holds a headword and its definition,\n"
    "separated by a TAB or by the separator.  INPUT or OUTPUT may be '-' for\n"
    "standard input or output.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      where to write the dictionary text\n"
    "  -i, --index FILE       also write its index (what kalmidx would make)\n"
    "  -s, --separator C      the separator byte (default '/'); use the one set\n"
    "                         in kalmor.cfg\n"
    "  -e, --encoding ENC     input encoding: utf-8, euc-kr or auto (default)\n"
    "  -r, --replace[=C]      replace characters KS X 1001 cannot encode by C\n"
    "                         (default '?') instead of leaving their line out\n"
    "  -a, --accept-dropped   exit 0 even when lines were left out\n"
    "  -c, --check FILE       check an existing dictionary text file; exit 0\n"
    "                         only when the viewer will search it correctly\n"
    "  -q, --quiet            report only problems that leave a line out\n"
    "  -h, --help             show this help\n"
    "  -V, --version          show the version\n"
    "\n"
    "Exit status: 0 done; 1 lines were left out, a check failed, or a file\n"
    "could not be read or written; 2 wrong usage.\n";

void fail_usage(const char* what, const char* arg = "") {
    std::fprintf(stderr, "kalmprep: %s%s\nTry 'kalmprep --help'.\n", what, arg);
    std::exit(2);
}

bool read_all(const char* path, std::string& out) {
    FILE* f = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
    if (!f) return false;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool ok = !std::ferror(f);
    if (f != stdin) std::fclose(f);
    return ok;
}

bool write_all(const char* path, const std::string& data) {
    FILE* f = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fflush(f) == 0) && ok;
    if (f != stdout) ok = (std::fclose(f) == 0) && ok;
    return ok;
}

void show_progress(size_t done, size_t total) {
    std::fprintf(stderr, "\rkalmprep: %3d%%", total ? (int)(done * 100 / total) : 100);
    if (done >= total) std::fputc('\n', stderr);
}

void report(const char* name, const problem& p) {
    if (p.line > 0)
        std::fprintf(stderr, "%s:%ld: %s\n", name, p.line, p.text.c_str());
    else
        std::fprintf(stderr, "kalmprep: %s\n", p.text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    prepare_options options;
    const char* input = nullptr;
    const char* output = nullptr;
    const char* index = nullptr;
    const char* check = nullptr;
    bool accept_dropped = false, quiet = false;

    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            const size_t eq = a.find('=');
            if (a.rfind("--", 0) == 0 && eq != std::string::npos) return argv[i] + eq + 1;
            if (i + 1 >= argc) fail_usage("missing value for ", name);
            return argv[++i];
        };
        auto is = [&](const char* s, const char* l) {
            return a == s || a == l || (a.rfind(std::string(l) + "=", 0) == 0);
        };
        if (a == "-h" || a == "--help") { std::fputs(usage_text, stdout); return 0; }
        if (a == "-V" || a == "--version") { std::puts("kalmprep (kalmor) " KALMOR_VERSION); return 0; }
        if (is("-o", "--output")) output = value("--output");
        else if (is("-i", "--index")) index = value("--index");
        else if (is("-c", "--check")) check = value("--check");
        else if (is("-s", "--separator")) {
            const char* v = value("--separator");
            if (std::strlen(v) != 1 || (unsigned char)v[0] < 0x20 || (unsigned char)v[0] >= 0x7F)
                fail_usage("the separator must be one printable ASCII character: ", v);
            options.separator = (unsigned char)v[0];
        } else if (is("-e", "--encoding")) {
            std::string v = value("--encoding");
            for (char& c : v) c = (char)std::tolower((unsigned char)c);
            if (v == "utf-8" || v == "utf8") options.encoding = ENCODING_UTF8;
            else if (v == "euc-kr" || v == "euckr" || v == "ks") options.encoding = ENCODING_EUC_KR;
            else if (v == "auto") options.encoding = ENCODING_AUTO;
            else fail_usage("unknown encoding: ", v.c_str());
        } else if (a == "-r" || a == "--replace") options.replace = true;
        else if (a.rfind("--replace=", 0) == 0) {
            const std::string v = a.substr(10);
            if (v.size() != 1 || (unsigned char)v[0] < 0x20 || (unsigned char)v[0] >= 0x7F)
                fail_usage("the replacement must be one printable ASCII character: ", v.c_str());
            options.replace = true;
            options.replacement = (unsigned char)v[0];
        } else if (a == "-a" || a == "--accept-dropped") accept_dropped = true;
        else if (a == "-q" || a == "--quiet") quiet = true;
        else if (a.size() > 1 && a[0] == '-' ) fail_usage("unknown option: ", a.c_str());
        else if (!input) input = argv[i];
        else fail_usage("more than one input: ", argv[i]);
    }

    if (check) {
        if (input || output || index) fail_usage("--check takes one file and no other files");
        std::string text;
        if (!read_all(check, text)) {
            std::fprintf(stderr, "kalmprep: cannot read %s: %s\n", check, std::strerror(errno));
            return 1;
        }
        const check_result r = check_dictionary(text, options.separator);
        for (const problem& p : r.problems)
            if (!quiet || p.fatal) report(check, p);
        if (!r.searchable()) {
            std::fprintf(stderr, "kalmprep: %s: the viewer will not search this file correctly\n", check);
            return 1;
        }
        if (!quiet) std::fprintf(stderr, "kalmprep: %s: %ld entries, searchable\n", check, r.entries);
        return 0;
    }

    if (!input) fail_usage("no input file");
    if (!output) fail_usage("no output file (-o)");
    std::string text;
    if (!read_all(input, text)) {
        std::fprintf(stderr, "kalmprep: cannot read %s: %s\n", input, std::strerror(errno));
        return 1;
    }
    const bool tty = isatty(2) && text.size() > (32u << 20);
    const prepare_result r = prepare_dictionary(text, options, tty ? show_progress : nullptr);
    const char* name = std::strcmp(input, "-") == 0 ? "<stdin>" : input;
    for (const problem& p : r.problems)
        if (!quiet || p.left_out) report(name, p);
    if (r.detected == ENCODING_AUTO) return 1;   // the converter could not start

    if (!write_all(output, r.output)) {
        std::fprintf(stderr, "kalmprep: cannot write %s: %s\n", output, std::strerror(errno));
        return 1;
    }
    if (index && !write_all(index, build_index(r.output))) {
        std::fprintf(stderr, "kalmprep: cannot write %s: %s\n", index, std::strerror(errno));
        return 1;
    }
    if (!quiet)
        std::fprintf(stderr, "kalmprep: %ld entries written (%s input), %ld lines left out\n", r.entries,
                     r.detected == ENCODING_UTF8 ? "UTF-8" : "EUC-KR", r.left_out);
    return (r.left_out > 0 && !accept_dropped) ? 1 : 0;
}
