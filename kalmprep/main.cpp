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

#include "dict/config_text.h"
#include "dict/format.h"
#include "kalmor_version.h"
#include "kalmprep/check.h"
#include "kalmprep/input.h"
#include "kalmprep/outputs.h"
#include "kalmprep/prepare.h"
#include "kalmprep/report.h"
#include "platform/platform.h"

namespace {

// The defaults, the line limit and the exit codes are spelled out here by hand, so a change to
// them in the code must be repeated in this text. It goes to standard output for --help, while
// fail_usage only points to it.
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
    "                         (and DIR/kalmor/kalmor.cfg for a separator not '/')\n"
    "  -s, --separator C      the separator byte (default '/'); with --dict,\n"
    "                         kalmor.cfg is written for another; with --check,\n"
    "                         it overrides the kalmor.cfg beside FILE\n"
    "  -e, --encoding ENC     input encoding: auto (default), utf-8, euc-kr,\n"
    "                         utf-16le or utf-16be\n"
    "  -r, --replace[=C]      replace bad bytes and characters KS X 1001 cannot\n"
    "                         encode by C (default '?': -r, -r C, -rC, --replace=C)\n"
    "                         instead of leaving their line out\n"
    "  -a, --accept-dropped   exit 0 even when lines were left out\n"
    "  -c, --check FILE       check an existing dictionary text file (and its\n"
    "                         index, given with -i or found beside it); exit 0\n"
    "                         only when the viewer will search it correctly\n"
    "  -q, --quiet            print only the count of each kind of problem\n"
    "  -h, --help             show this help\n"
    "  -V, --version          show the version\n"
    "\n"
    "The encoding is chosen for the whole file: a byte-order mark names it;\n"
    "otherwise UTF-8 unless more lines are valid EUC-KR than UTF-8.  A line\n"
    "that is not valid in it is reported and left out (or mended with -r), as\n"
    "is one the viewer could not show whole; at most 20 lines of each kind of\n"
    "problem are shown, then the count of the rest.\n"
    "\n"
    "Exit status: 0 done; 1 lines were left out, a check failed, or a file\n"
    "could not be read or written (nothing was changed); 2 wrong usage.\n";

// Ends with status 2, which keeps wrong usage apart from the 1 that run_check and run_prepare
// return. Callers depend on it not returning: encoding_named has no return statement after its
// call.
[[noreturn]] void fail_usage(const std::string& what) {
    std::fprintf(stderr, "kalmprep: %s\nTry 'kalmprep --help'.\n", what.c_str());
    std::exit(2);
}

// One printable ASCII character, as -s and -r take it ("=C" is C too).
unsigned char one_character(const char* v, const char* what) {
    // The short form -r=x arrives from getopt as "=x", so one leading '=' is skipped when exactly
    // one character follows it. A lone "=" stays as it is and "==" becomes "=", so '=' itself can
    // still be chosen.
    if (v[0] == '=' && v[1] && !v[2]) ++v;
    // The range 0x20 to 0x7E takes a space but no control character. It also keeps the byte from
    // being half of a two-byte EUC-KR code, whose bytes are both 0xA1 or higher. An empty value
    // fails on its length.
    if (std::strlen(v) != 1 || (unsigned char)v[0] < 0x20 || (unsigned char)v[0] >= 0x7F)
        fail_usage(std::string(what) + " must be one printable ASCII character: " + v);
    return (unsigned char)v[0];
}

// Has the shape report_problems takes for its output, so the problem lists and the single messages
// both come out on standard error, one line each.
void say(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The index beside a text file: the same name with .idx for .txt.
std::string index_beside(const std::string& text) {
    const size_t n = text.size();
    // Without this, n - 4 would wrap around for a short name and substr would throw. It also
    // covers "-", which has no index beside it.
    if (n < 4) return "";
    const std::string ext = text.substr(n - 4);
    std::string idx;
    // The case of the extension is kept: "kalmor.txt" looks for "kalmor.idx" and "KALMOR.TXT" for
    // "KALMOR.IDX". A mixed form such as ".Txt" finds nothing.
    if (ext == ".txt") idx = text.substr(0, n - 4) + ".idx";
    else if (ext == ".TXT") idx = text.substr(0, n - 4) + ".IDX";
    else return "";
    // The empty string tells run_check that there is no index to compare, which is not an error
    // there.
    return access(idx.c_str(), R_OK) == 0 ? idx : "";
}

// The encoding --encoding names; ends the program for an unknown one.
input_encoding encoding_named(std::string v) {
    // Folding to lower case lets "UTF-8" and "utf-8" both match. The cast is needed because
    // tolower is undefined for a negative char.
    for (char& ch : v) ch = (char)std::tolower((unsigned char)ch);
    if (v == "utf-8" || v == "utf8") return ENCODING_UTF8;
    if (v == "euc-kr" || v == "euckr" || v == "ks") return ENCODING_EUC_KR;
    if (v == "utf-16le" || v == "utf16le") return ENCODING_UTF16LE;
    if (v == "utf-16be" || v == "utf16be") return ENCODING_UTF16BE;
    if (v == "auto") return ENCODING_AUTO;
    fail_usage("unknown encoding: " + v);
}

// A lone punctuation character, which after -r is its value.
bool is_lone_punctuation(const char* arg) {
    const unsigned char c = (unsigned char)arg[0];
    // Letters and digits are left out because they may be the name of the input: in "-r x" the x
    // stays an operand, while in "-r *" the star is the replacement. '-' is left out because it
    // means standard input or begins another option.
    return c && !arg[1] && c != '-' && !std::isalnum(c) && c >= 0x20 && c < 0x7F;
}

// What the command line asks for.
struct command_line {
    prepare_options options;
    // An empty string means that the option was not given. The checks in parse_command_line and
    // the choice of mode in main rest on that, so an empty value counts as a missing one.
    std::string input, output, index, check, dict;
    // accept_dropped changes only the exit status of run_prepare; the same lines are left out and
    // reported with it or without it.
    bool accept_dropped = false, quiet = false;
};

// Reads the options; ends the program for --help, --version and wrong usage.
command_line parse_command_line(int argc, char** argv) {
    command_line cmd;
    prepare_options& options = cmd.options;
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
    // Silences getopt's own messages, so that errors are worded by fail_usage alone.
    opterr = 0;
    int c;
    // The leading ':' makes a missing value come back as ':' instead of '?', which gives it a
    // message of its own. The "r::" makes the value of -r optional, and only a value attached to
    // the option is then put in optarg.
    while ((c = getopt_long(argc, argv, ":o:i:d:s:e:r::ac:qhV", long_options, nullptr)) != -1) {
        switch (c) {
        case 'o': cmd.output = optarg; break;
        case 'i': cmd.index = optarg; break;
        case 'd': cmd.dict = optarg; break;
        case 'c': cmd.check = optarg; break;
        case 's':
            options.separator = one_character(optarg, "the separator");
            options.separator_asked = true;
            break;
        case 'e': options.encoding = encoding_named(optarg); break;
        case 'r':
            options.replace = true;
            // An attached value must be a valid character or the run ends. A separate argument is
            // only looked at, and optind moves past it only when it is taken; otherwise it would
            // be read again as an input file.
            if (optarg) options.replacement = one_character(optarg, "the replacement");
            else if (optind < argc && is_lone_punctuation(argv[optind]))
                options.replacement = (unsigned char)argv[optind++][0];  // "-r '*'"
            break;
        case 'a': cmd.accept_dropped = true; break;
        case 'q': cmd.quiet = true; break;
        case 'h': std::fputs(usage_text, stdout); std::exit(0);
        case 'V': std::puts("kalmprep (kalmor) " KALMOR_VERSION); std::exit(0);
        case ':': fail_usage(std::string("missing value for ") + argv[optind - 1]);
        default: fail_usage(std::string("unknown option: ") + argv[optind - 1]);
        }
    }
    // GNU getopt_long by default moves the operands behind the options, so "list.txt -o out.txt"
    // and "-o out.txt list.txt" both leave list.txt here.
    for (int i = optind; i < argc; ++i) {
        if (!cmd.input.empty()) fail_usage(std::string("more than one input: ") + argv[i]);
        cmd.input = argv[i];
    }
    // Checking is settled first and returns early, because the tests for a missing input and
    // output below would refuse every --check command.
    if (!cmd.check.empty()) {
        if (!cmd.input.empty() || !cmd.output.empty() || !cmd.dict.empty())
            fail_usage("--check takes one file (and -i for its index) and no other files");
        return cmd;
    }
    // From here on --dict is just a pair of output names. cmd.dict stays set, which is how
    // run_prepare knows that the configuration has to be looked at too.
    if (!cmd.dict.empty()) {
        if (!cmd.output.empty() || !cmd.index.empty()) fail_usage("--dict names both outputs: give it without -o and -i");
        cmd.output = cmd.dict + "/kalmor/kalmor.txt";
        cmd.index = cmd.dict + "/kalmor/kalmor.idx";
    }
    if (cmd.input.empty()) fail_usage("no input file");
    if (cmd.output.empty()) fail_usage("no output file (-o or --dict)");
    return cmd;
}

// The configuration file beside a file: kalmor.cfg in its folder.
std::string config_beside(const std::string& file) {
    const size_t slash = file.rfind('/');
    // The slash is kept in the folder part: "dict/kalmor.txt" gives "dict/kalmor.cfg", "/a.txt"
    // gives "/kalmor.cfg", and a bare "a.txt" gives "kalmor.cfg" in the current folder.
    return (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "kalmor.cfg";
}

// The separator the configuration file at path sets (the viewer's
// default without one).
// *found tells whether the file was there.
unsigned char configured_separator(const std::string& path, bool* found, std::string* text = nullptr) {
    std::string bytes;
    bool changed;
    *found = access(path.c_str(), F_OK) == 0 && read_file(path, &bytes, &changed);
    // Starting from the defaults means that a configuration which never mentions the separator
    // still yields the viewer's own.
    settings_rec s = default_settings;
    read_config_bytes(bytes.data(), bytes.size(), &s);
    if (text) *text = bytes;
    return s.separator;
}

// The one line --check gives for a file that is plainly no dictionary text.
std::string foreign_report(const foreign_form& f, const std::string& file) {
    std::string what;
    // Only the first form that holds is named, so the order of these tests decides the wording
    // when several flags are set.
    if (f.binary) what = "binary data (or UTF-16 without a byte-order mark)";
    else if (f.utf32) what = "UTF-32 text";
    else if (f.utf16) what = "UTF-16 text";
    else {
        what = f.utf8 || f.utf8_bom ? "a UTF-8 word list" : "a word list";
        if (f.utf8_bom) what += " with a byte-order mark";
        // With both a byte-order mark and LF line ends the text reads "a UTF-8 word list with a
        // byte-order mark and LF line ends"; with LF alone the joining word is "with".
        if (f.lf_only) what += std::string(f.utf8_bom ? " and" : " with") + " LF line ends";
    }
    return "kalmprep: " + file + " is " + what +
           ", not a dictionary text file (EUC-KR, CR LF); prepare it with: kalmprep " + file +
           " -o kalmor/kalmor.txt -i kalmor/kalmor.idx";
}

// A file --check could not read, or that changed while it was read.
void report_unread(const std::string& path, bool changed) {
    // The other branch prints errno, so this must be called straight after the failed read, before
    // another call can change it.
    if (changed) std::fprintf(stderr, "kalmprep: %s %s; check it again\n", path.c_str(), CHANGED_WHILE_READ);
    else std::fprintf(stderr, "kalmprep: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
}

// Returns 0 only when the text, and the index if there is one, pass check_dictionary. A file that
// cannot be read gives 1, the same as a failed check.
int run_check(const command_line& cmd) {
    const std::string& file = cmd.check;
    std::string text;
    bool changed = false;
    if (!read_file(file, &text, &changed)) {
        report_unread(file, changed);
        return 1;
    }
    // An index named with -i is used as given and must be readable. One that is only looked for
    // beside the text may be absent, and the check then covers the text alone.
    const std::string idx_path = cmd.index.empty() ? index_beside(file) : cmd.index;
    std::string index;
    if (!idx_path.empty() && !read_file(idx_path, &index, &changed)) {
        report_unread(idx_path, changed);
        return 1;
    }
    // The separator the viewer will split at: -s, else the configuration
    // beside the text (standard input has none).
    unsigned char separator = cmd.options.separator;
    // Stays empty for -s and for the default. It is filled only when a configuration file decided
    // the separator, so that the verdict tells the user where that byte came from.
    std::string from;
    if (!cmd.options.separator_asked && file != "-") {
        const std::string cfg = config_beside(file);
        bool found;
        separator = configured_separator(cfg, &found);
        if (found) from = std::string(" (separator '") + char(separator) + "' from " + cfg + ")";
    }
    // The null pointer means that there is no index. An index file of zero bytes is still passed
    // on and compared, so the test is on the path and not on the contents.
    const check_result r = check_dictionary(text, separator, idx_path.empty() ? nullptr : &index);
    if (r.foreign.any()) say(foreign_report(r.foreign, file));
    report_style style;
    style.quiet = cmd.quiet;
    style.details_in_all = DETAILS_PER_KIND;
    style.index_name = idx_path;
    report_problems(r.problems, file, style, say);
    if (!r.searchable()) {
        std::fprintf(stderr, "kalmprep: %s: the viewer will not search this file correctly%s\n", file.c_str(),
                     from.c_str());
        return 1;
    }
    // The joined string about the index is a temporary, but it lives until the whole fprintf call
    // is done, so its c_str() stays valid there.
    if (!cmd.quiet)
        std::fprintf(stderr, "kalmprep: %s: %s, searchable%s%s\n", file.c_str(),
                     count_of(r.entries, "entry", "entries").c_str(),
                     idx_path.empty() ? " (no index beside it to check)" : ("; its index " + idx_path + " matches").c_str(),
                     from.c_str());
    return 0;
}

// Refuses outputs that are the input or each other, before anything is
// read.  False when refused (and said why).
bool outputs_are_distinct(const command_line& cmd) {
    // Files that exist are compared by device and inode, so a link to the word list is caught, and
    // so is "- -o list.txt" with list.txt redirected to standard input.
    const file_identity in_id = identify(cmd.input, false);
    const file_identity out_id = identify(cmd.output, true);
    if (same_file(out_id, in_id)) {
        std::fprintf(stderr, "kalmprep: the output %s is the input %s: refused (it would replace the word list)\n",
                     cmd.output.c_str(), cmd.input.c_str());
        return false;
    }
    if (cmd.index.empty()) return true;
    const file_identity idx_id = identify(cmd.index, true);
    if (same_file(idx_id, in_id)) {
        std::fprintf(stderr, "kalmprep: the index %s is the input %s: refused (it would replace the word list)\n",
                     cmd.index.c_str(), cmd.input.c_str());
        return false;
    }
    // The two outputs often do not exist yet. They are then compared by absolute name, so "a.txt"
    // and "./a.txt" count as one file.
    if (same_file(idx_id, out_id) || (cmd.index == "-" && cmd.output == "-")) {
        std::fprintf(stderr, "kalmprep: the index %s is the output %s: refused (one would replace the other)\n",
                     cmd.index.c_str(), cmd.output.c_str());
        return false;
    }
    return true;
}

// Reads and prepares the input.  False when it cannot be read or changed
// while it was read (and said so).
bool prepare_input(const command_line& cmd, prepared_dictionary* d) {
    input_bytes in;
    if (!read_input(cmd.input, &in)) {
        std::fprintf(stderr, "kalmprep: cannot read %s: %s\n", cmd.input.c_str(), std::strerror(errno));
        return false;
    }
    // A copy, because cmd is const and the progress callback and release_input belong to this one
    // run.
    prepare_options options = cmd.options;
    // Progress is drawn only on a terminal and for inputs above 32 MiB (33,554,432 bytes), so logs
    // and short runs stay free of it.
    const bool tty = isatty(2) && in.size > (32u << 20) && !cmd.quiet;
    if (tty)
        options.progress = [](size_t done, size_t total) {
            // The carriage return redraws the same line: 10 of 40 bytes shows " 25%". A total of
            // zero shows 100 instead of dividing by zero.
            std::fprintf(stderr, "\rkalmprep: %3d%%", total ? int(done * 100 / total) : 100);
        };
    options.release_input = in.mapped;
    prepare_word_list(in.data, in.size, options, d);
    // Blanks out the 14 columns of "kalmprep: 100%" and returns to the line's start, so that the
    // next message does not run into it.
    if (tty) std::fputs("\r              \r", stderr);
    // Asked after the whole input has been used, so that a change at any point of the preparation
    // counts, and before release_input gives up what the test looks at.
    const bool changed = input_changed(in);
    release_input(&in);
    if (changed) {
        std::fprintf(stderr, "kalmprep: %s %s; nothing written\n", cmd.input == "-" ? "<stdin>" : cmd.input.c_str(),
                     CHANGED_WHILE_READ);
        return false;
    }
    return true;
}

// Writes the text and its index and puts both in place together.  False
// when it could not (and said so; nothing was changed).
bool write_outputs(const command_line& cmd, prepared_dictionary& d) {
    const std::string& output = cmd.output;
    const std::string& index = cmd.index;
    // open_output keeps pointers to the regular files among these for discard_outputs. Every way
    // out of this function after opening must therefore install or discard them before they go out
    // of scope.
    output_file text_out, index_out;
    text_out.path = output;
    index_out.path = index;
    std::string error;
    if (!open_output(&text_out, &error) || (!index.empty() && !open_output(&index_out, &error))) {
        discard_outputs();
        std::fprintf(stderr, "kalmprep: %s; nothing was changed\n", error.c_str());
        return false;
    }
    // errno belongs to each thread, so a worker's error would be invisible here without this copy.
    std::atomic<int> write_error{0};  // errno of a failed write, from whichever thread
    std::string idx;
    // A file written directly ignores the offset and takes the blocks as they come, so only one
    // thread may write it.
    const int threads = text_out.seekable ? worker_count(cmd.options.threads, size_t(d.text_size)) : 1;
    // The index is collected in idx while the text is written, so it can be written out only after
    // this has succeeded.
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
        return false;
    }
    d.release_text();
    if (!index.empty() && !write_output(index_out, 0, idx.data(), idx.size())) {
        // Saved first, because closing and removing the temporary files can overwrite errno.
        const int e = errno;
        discard_outputs();
        std::fprintf(stderr, "kalmprep: cannot write %s: %s; nothing was changed\n", index.c_str(), std::strerror(e));
        return false;
    }
    // No discard_outputs here: install_outputs does that itself when it fails. The null pointer
    // makes it install the text alone.
    if (!install_outputs(&text_out, index.empty() ? nullptr : &index_out, &error)) {
        std::fprintf(stderr, "kalmprep: %s\n", error.c_str());
        return false;
    }
    return true;
}

// With --dict, makes DIR/kalmor/kalmor.cfg split at the separator the
// text was written with: when the file there (or the viewer's default,
// without one) sets another, the line that sets it is added after what
// the file holds, so its other settings stay.  False when it could not
// (and said so).
bool write_config(const command_line& cmd) {
    const std::string path = cmd.dict + "/kalmor/kalmor.cfg";
    bool found;
    std::string old;
    const unsigned char now = configured_separator(path, &found, &old);
    const unsigned char want = cmd.options.separator;
    // Nothing is touched when the separators agree, so with '/' and no configuration file none is
    // created.
    if (now == want) return true;
    char line[CONFIG_SEPARATOR_LINE_SIZE + 1];
    const int n = config_separator_line(want, line);
    std::string text = old;
    // Ends an unfinished last line first; otherwise the new setting would be joined to it and
    // neither could be read.
    if (!text.empty() && text.back() != '\r' && text.back() != '\n') text += "\r\n";
    // Placed last, which counts on read_config_bytes letting a later line override an earlier one.
    text.append(line, size_t(n));
    output_file cfg;
    cfg.path = path;
    std::string error;
    if (!open_output(&cfg, &error) || !write_output(cfg, 0, text.data(), text.size()) ||
        !install_outputs(&cfg, nullptr, &error)) {
        // open_output and install_outputs fill in error, but write_output sets only errno. An
        // empty error thus means a failed write, and errno must be read before discard_outputs
        // runs.
        if (error.empty()) error = "cannot write " + path + ": " + std::strerror(errno);
        discard_outputs();
        std::fprintf(stderr, "kalmprep: %s; the dictionary is written, but the viewer splits its lines at '%c'\n",
                     error.c_str(), now);
        return false;
    }
    if (!cmd.quiet)
        std::fprintf(stderr, "kalmprep: %s %s: the viewer splits the lines at '%c'\n", path.c_str(),
                     found ? "changed" : "written", want);
    return true;
}

// Nothing is opened for writing until the input has been prepared and refusal_report has found no
// objection, so the returns before write_outputs leave the existing files alone.
int run_prepare(const command_line& cmd) {
    if (!outputs_are_distinct(cmd)) return 1;
    prepared_dictionary d;
    if (!prepare_input(cmd, &d)) return 1;
    const std::string name = cmd.input == "-" ? "<stdin>" : cmd.input;
    if (d.status == PREPARED && !cmd.quiet) say(encoding_report(d, name));
    report_style style;
    style.quiet = cmd.quiet;
    style.replacement = cmd.options.replacement;
    report_problems(d.problems, name, style, say);
    const std::string refused = refusal_report(d, name);
    if (!refused.empty()) {
        say(refused);
        return 1;
    }
    if (!write_outputs(cmd, d)) return 1;
    // Comes after the text and index are in place, so a failed write of those never leaves a
    // configuration changed for a dictionary that was not installed.
    if (!cmd.dict.empty() && !write_config(cmd)) return 1;
    if (!cmd.quiet) {
        std::string where = cmd.output == "-" ? "standard output" : cmd.output;
        if (!cmd.index.empty()) where += " and " + (cmd.index == "-" ? std::string("standard output") : cmd.index);
        say(written_report(d, where));
    }
    // The files are in place by now, and the status only warns: with 3 lines left out it is 1, or
    // 0 with --accept-dropped.
    return (d.left_out > 0 && !cmd.accept_dropped) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is read: a stop signal then ends the run at once, an
    // input cut short under its mapping reads as a shorter file, and a
    // closed pipe or the file size limit is a failed write.
    install_cleanup_handlers();
    plat_write_signals_as_errors();
    // Wrong usage, --help and --version end the program inside this call, so the two modes below
    // receive only combinations that passed its checks.
    const command_line cmd = parse_command_line(argc, argv);
    return cmd.check.empty() ? run_prepare(cmd) : run_check(cmd);
}
