// kalmprep: makes a dictionary text file and its index that the viewer
// searches correctly, from a word list in UTF-8, UTF-16 or EUC-KR; or
// checks one.
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dict/format.h"
#include "kalmor_version.h"
#include "kalmprep/check.h"
#include "kalmprep/input.h"
#include "kalmprep/outputs.h"
#include "kalmprep/prepare.h"
#include "platform/platform.h"

namespace {

const char* const usage_text =
    "Usage: kalmprep [options] INPUT -o OUTPUT [-i INDEX]\n"
    "       kalmprep [options] INPUT --dict DIR\n"
    "       kalmprep --check FILE [-i INDEX]\n"
    "\n"
    "Turns a word list into a dictionary text file for kalmor: EUC-KR, every\n"
    "line ending CR LF, headword, separator, definition, sorted the way the\n"
    "viewer searches.  Each input line holds a headword and its definition,\n"
    "separated by a TAB or by the separator.  INPUT or OUTPUT may be '-' for\n"
    "standard input or output.  Files are replaced only when everything was\n"
    "written, the text and its index together; missing folders are created.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE      where to write the dictionary text\n"
    "  -i, --index FILE       also write its index (what kalmidx would make);\n"
    "                         with --check, the index to check\n"
    "  -d, --dict DIR         write DIR/kalmor/kalmor.txt and DIR/kalmor/kalmor.idx\n"
    "  -s, --separator C      the separator byte (default '/'); use the one set\n"
    "                         in kalmor.cfg\n"
    "  -e, --encoding ENC     input encoding: auto (default), utf-8, euc-kr,\n"
    "                         utf-16le or utf-16be\n"
    "  -r, --replace[=C]      replace bad bytes and characters KS X 1001 cannot\n"
    "                         encode by C (default '?': -r, -r C, -rC, --replace=C)\n"
    "                         instead of leaving their line out\n"
    "  -a, --accept-dropped   exit 0 even when lines were left out\n"
    "  -c, --check FILE       check an existing dictionary text file (and its\n"
    "                         index, given with -i or found beside it); exit 0\n"
    "                         only when the viewer will search it correctly\n"
    "  -q, --quiet            report only problems that leave a line out\n"
    "  -h, --help             show this help\n"
    "  -V, --version          show the version\n"
    "\n"
    "The encoding is chosen for the whole file: a byte-order mark names it;\n"
    "otherwise UTF-8 unless more lines are valid EUC-KR than UTF-8.  A line\n"
    "that is not valid in it is reported and left out (or mended with -r).\n"
    "\n"
    "Exit status: 0 done; 1 lines were left out, a check failed, or a file\n"
    "could not be read or written (nothing was changed); 2 wrong usage.\n";

// Detail lines --check shows before it only counts the rest: a screenful.
const int CHECK_DETAILS_SHOWN = 20;

[[noreturn]] void fail_usage(const std::string& what) {
    std::fprintf(stderr, "kalmprep: %s\nTry 'kalmprep --help'.\n", what.c_str());
    std::exit(2);
}

// One printable ASCII character, as -s and -r take it ("=C" is C too).
unsigned char one_character(const char* v, const char* what) {
    if (v[0] == '=' && v[1] && !v[2]) ++v;
    if (std::strlen(v) != 1 || (unsigned char)v[0] < 0x20 || (unsigned char)v[0] >= 0x7F)
        fail_usage(std::string(what) + " must be one printable ASCII character: " + v);
    return (unsigned char)v[0];
}

void report(const std::string& name, const problem& p, unsigned char replacement) {
    if (p.line > 0)
        std::fprintf(stderr, "%s:%ld: %s\n", name.c_str(), p.line, problem_text(p, replacement).c_str());
    else
        std::fprintf(stderr, "%s: %s\n", name.c_str(), problem_text(p, replacement).c_str());
}

// Why the encoding was chosen, in words.
std::string encoding_report(const prepared_dictionary& d) {
    std::string why;
    switch (d.reason) {
    case REASON_FORCED: why = "as --encoding says"; break;
    case REASON_BOM: why = "its byte-order mark says so"; break;
    case REASON_ASCII: why = "it is plain ASCII, the same in every encoding"; break;
    case REASON_MAJORITY: {
        const encoding_tally& t = d.tally;
        const bool ks = d.encoding == ENCODING_EUC_KR;
        why = "of " + count_of(t.non_ascii, "line", "lines") + " with non-ASCII bytes, " +
              std::to_string(ks ? t.valid_ks : t.valid_utf8) + " " +
              ((ks ? t.valid_ks : t.valid_utf8) == 1 ? "is" : "are") + " valid " + encoding_name(d.encoding) + ", " +
              std::to_string(ks ? t.valid_utf8 : t.valid_ks) + " valid " + (ks ? "UTF-8" : "EUC-KR");
        break;
    }
    }
    return std::string("read as ") + encoding_name(d.encoding) + ": " + why;
}

// The index beside a text file: the same name with .idx for .txt.
std::string index_beside(const std::string& text) {
    const size_t n = text.size();
    if (n < 4) return "";
    const std::string ext = text.substr(n - 4);
    std::string idx;
    if (ext == ".txt") idx = text.substr(0, n - 4) + ".idx";
    else if (ext == ".TXT") idx = text.substr(0, n - 4) + ".IDX";
    else return "";
    return access(idx.c_str(), R_OK) == 0 ? idx : "";
}

// A file --check could not read, or that changed while it was read.
void report_unread(const std::string& path, bool changed) {
    if (changed) std::fprintf(stderr, "kalmprep: %s %s; check it again\n", path.c_str(), CHANGED_WHILE_READ);
    else std::fprintf(stderr, "kalmprep: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
}

int run_check(const std::string& file, const std::string& index_path, unsigned char separator, bool quiet) {
    std::string text;
    bool changed = false;
    if (!read_file(file, &text, &changed)) {
        report_unread(file, changed);
        return 1;
    }
    const std::string idx_path = index_path.empty() ? index_beside(file) : index_path;
    std::string index;
    if (!idx_path.empty() && !read_file(idx_path, &index, &changed)) {
        report_unread(idx_path, changed);
        return 1;
    }
    const check_result r = check_dictionary(text, separator, idx_path.empty() ? nullptr : &index);
    const foreign_form& f = r.foreign;
    if (f.any()) {
        std::string what;
        if (f.binary) what = "binary data (or UTF-16 without a byte-order mark)";
        else if (f.utf32) what = "UTF-32 text";
        else if (f.utf16) what = "UTF-16 text";
        else {
            what = f.utf8 || f.utf8_bom ? "a UTF-8 word list" : "a word list";
            if (f.utf8_bom) what += " with a byte-order mark";
            if (f.lf_only) what += std::string(f.utf8_bom ? " and" : " with") + " LF line ends";
        }
        std::fprintf(stderr,
                     "kalmprep: %s is %s, not a dictionary text file (EUC-KR, CR LF); prepare it with: "
                     "kalmprep %s -o kalmor/kalmor.txt -i kalmor/kalmor.idx\n",
                     file.c_str(), what.c_str(), file.c_str());
    }
    long shown = 0, hidden = 0;
    const std::string& index_name = idx_path;
    for (const problem& p : r.problems) {
        if (quiet && !p.fatal) continue;
        if (shown >= CHECK_DETAILS_SHOWN) {
            ++hidden;
            continue;
        }
        const bool of_index = p.kind >= PROBLEM_INDEX_SIZE;
        if (of_index && p.line == 0) report(index_name, p, '?');
        else if (of_index) std::fprintf(stderr, "%s: %s (%s:%ld)\n", index_name.c_str(), problem_text(p).c_str(), file.c_str(), p.line);
        else report(file, p, '?');
        ++shown;
    }
    if (hidden) std::fprintf(stderr, "kalmprep: %s: and %s\n", file.c_str(), count_of(hidden, "more problem", "more problems").c_str());
    if (!r.searchable()) {
        std::fprintf(stderr, "kalmprep: %s: the viewer will not search this file correctly\n", file.c_str());
        return 1;
    }
    if (!quiet)
        std::fprintf(stderr, "kalmprep: %s: %s, searchable%s\n", file.c_str(),
                     count_of(r.entries, "entry", "entries").c_str(),
                     idx_path.empty() ? " (no index beside it to check)" : ("; its index " + idx_path + " matches").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    plat_write_errors_not_signals();
    prepare_options options;
    std::string output, index, check, dict;
    bool accept_dropped = false, quiet = false;

    static const struct option long_options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"index", required_argument, nullptr, 'i'},
        {"dict", required_argument, nullptr, 'd'},
        {"separator", required_argument, nullptr, 's'},
        {"encoding", required_argument, nullptr, 'e'},
        {"replace", optional_argument, nullptr, 'r'},
        {"accept-dropped", no_argument, nullptr, 'a'},
        {"check", required_argument, nullptr, 'c'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":o:i:d:s:e:r::ac:qhV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'o': output = optarg; break;
        case 'i': index = optarg; break;
        case 'd': dict = optarg; break;
        case 'c': check = optarg; break;
        case 's': options.separator = one_character(optarg, "the separator"); break;
        case 'e': {
            std::string v = optarg;
            for (char& ch : v) ch = (char)std::tolower((unsigned char)ch);
            if (v == "utf-8" || v == "utf8") options.encoding = ENCODING_UTF8;
            else if (v == "euc-kr" || v == "euckr" || v == "ks") options.encoding = ENCODING_EUC_KR;
            else if (v == "utf-16le" || v == "utf16le") options.encoding = ENCODING_UTF16LE;
            else if (v == "utf-16be" || v == "utf16be") options.encoding = ENCODING_UTF16BE;
            else if (v == "auto") options.encoding = ENCODING_AUTO;
            else fail_usage("unknown encoding: " + v);
            break;
        }
        case 'r':
            options.replace = true;
            if (optarg) {
                options.replacement = one_character(optarg, "the replacement");
            } else if (optind < argc && std::strlen(argv[optind]) == 1 && argv[optind][0] != '-' &&
                       !std::isalnum((unsigned char)argv[optind][0]) && (unsigned char)argv[optind][0] >= 0x20 &&
                       (unsigned char)argv[optind][0] < 0x7F) {
                // "-r '*'": a lone punctuation character after -r is its value.
                options.replacement = (unsigned char)argv[optind++][0];
            }
            break;
        case 'a': accept_dropped = true; break;
        case 'q': quiet = true; break;
        case 'h': std::fputs(usage_text, stdout); return 0;
        case 'V': std::puts("kalmprep (kalmor) " KALMOR_VERSION); return 0;
        case ':': fail_usage(std::string("missing value for ") + argv[optind - 1]);
        default: fail_usage(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    std::string input;
    for (int i = optind; i < argc; ++i) {
        if (!input.empty()) fail_usage(std::string("more than one input: ") + argv[i]);
        input = argv[i];
    }

    // Before anything is read: a stop signal then ends the run at once, and
    // an input cut short under its mapping reads as a shorter file.
    install_cleanup_handlers();
    if (!check.empty()) {
        if (!input.empty() || !output.empty() || !dict.empty())
            fail_usage("--check takes one file (and -i for its index) and no other files");
        return run_check(check, index, options.separator, quiet);
    }

    if (!dict.empty()) {
        if (!output.empty() || !index.empty()) fail_usage("--dict names both outputs: give it without -o and -i");
        output = dict + "/kalmor/kalmor.txt";
        index = dict + "/kalmor/kalmor.idx";
    }
    if (input.empty()) fail_usage("no input file");
    if (output.empty()) fail_usage("no output file (-o or --dict)");

    // Nothing is read before the outputs are known not to be the input or
    // each other.
    const file_identity in_id = identify(input, false);
    const file_identity out_id = identify(output, true);
    if (same_file(out_id, in_id)) {
        std::fprintf(stderr, "kalmprep: the output %s is the input %s: refused (it would replace the word list)\n",
                     output.c_str(), input.c_str());
        return 1;
    }
    if (!index.empty()) {
        const file_identity idx_id = identify(index, true);
        if (same_file(idx_id, in_id)) {
            std::fprintf(stderr, "kalmprep: the index %s is the input %s: refused (it would replace the word list)\n",
                         index.c_str(), input.c_str());
            return 1;
        }
        if (same_file(idx_id, out_id) || (index == "-" && output == "-")) {
            std::fprintf(stderr, "kalmprep: the index %s is the output %s: refused (one would replace the other)\n",
                         index.c_str(), output.c_str());
            return 1;
        }
    }

    input_bytes in;
    if (!read_input(input, &in)) {
        std::fprintf(stderr, "kalmprep: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string name = input == "-" ? "<stdin>" : input;
    const bool tty = isatty(2) && in.size > (32u << 20) && !quiet;
    if (tty)
        options.progress = [](size_t done, size_t total) {
            std::fprintf(stderr, "\rkalmprep: %3d%%", total ? int(done * 100 / total) : 100);
        };
    options.release_input = in.mapped;
    prepared_dictionary d;
    prepare_word_list(in.data, in.size, options, &d);
    if (tty) std::fputs("\r              \r", stderr);
    const bool changed = input_changed(in);
    release_input(&in);
    if (changed) {
        std::fprintf(stderr, "kalmprep: %s %s; nothing written\n", name.c_str(), CHANGED_WHILE_READ);
        return 1;
    }

    switch (d.status) {
    case REFUSED_BINARY:
        std::fprintf(stderr,
                     "kalmprep: %s holds NUL bytes: binary data or UTF-16 without a byte-order mark, "
                     "no word list (give --encoding utf-16le or utf-16be for UTF-16); nothing written\n",
                     name.c_str());
        return 1;
    case REFUSED_UTF32:
        std::fprintf(stderr, "kalmprep: %s is UTF-32, which kalmprep does not read: convert it to UTF-8; nothing written\n",
                     name.c_str());
        return 1;
    case REFUSED_TOO_BIG:
        std::fprintf(stderr,
                     "kalmprep: the dictionary text would be %llu bytes; the index holds signed 32-bit offsets, so "
                     "the text must stay below 2 GiB (%lld bytes); nothing written\n",
                     (unsigned long long)d.text_size, (long long)MAX_TEXT_FILE_SIZE);
        return 1;
    case REFUSED_TOO_MANY_LINES:
        std::fprintf(stderr, "kalmprep: %s has more than 4294967294 lines; nothing written\n", name.c_str());
        return 1;
    case PREPARED: break;
    }

    if (!quiet) std::fprintf(stderr, "kalmprep: %s %s\n", name.c_str(), encoding_report(d).c_str());
    for (const problem& p : d.problems)
        if (!quiet || p.left_out) report(name, p, options.replacement);

    if (d.entries == 0) {
        std::fprintf(stderr, "kalmprep: %s: %s; nothing written\n", name.c_str(),
                     d.left_out > 0 ? "every line was left out" : "no entries");
        return 1;
    }

    output_file text_out, index_out;
    text_out.path = output;
    index_out.path = index;
    std::string error;
    if (!open_output(&text_out, &error) || (!index.empty() && !open_output(&index_out, &error))) {
        discard_outputs();
        std::fprintf(stderr, "kalmprep: %s; nothing was changed\n", error.c_str());
        return 1;
    }
    std::atomic<int> write_error{0};  // errno of a failed write, from whichever thread
    std::string idx;
    const int threads = text_out.seekable ? worker_count(options.threads, size_t(d.text_size)) : 1;
    const bool written = write_dictionary(
        d, threads,
        [&](uint64_t offset, const char* data, size_t n) {
            if (!write_output(text_out, offset, data, n)) {
                write_error = errno;
                return false;
            }
            return true;
        },
        &idx);
    if (!written) {
        const int e = write_error;
        discard_outputs();
        std::fprintf(stderr, "kalmprep: cannot write %s: %s; nothing was changed\n", output.c_str(), std::strerror(e));
        return 1;
    }
    d.release_text();
    if (!index.empty() && !write_output(index_out, 0, idx.data(), idx.size())) {
        const int e = errno;
        discard_outputs();
        std::fprintf(stderr, "kalmprep: cannot write %s: %s; nothing was changed\n", index.c_str(), std::strerror(e));
        return 1;
    }
    if (!install_outputs(&text_out, index.empty() ? nullptr : &index_out, &error)) {
        std::fprintf(stderr, "kalmprep: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        std::string where = output == "-" ? "standard output" : output;
        if (!index.empty()) where += " and " + (index == "-" ? std::string("standard output") : index);
        std::fprintf(stderr, "kalmprep: %s written to %s, %s left out\n",
                     count_of(d.entries, "entry", "entries").c_str(), where.c_str(),
                     count_of(d.left_out, "line", "lines").c_str());
    }
    return (d.left_out > 0 && !accept_dropped) ? 1 : 0;
}
