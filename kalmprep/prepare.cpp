#include "kalmprep/prepare.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dict/format.h"
#include "dict/lookup.h"
#include "hancodes/codes.h"

namespace {

// The viewer keeps at most this many bytes of a line, and a headword of
// HEADWORD_CUT bytes or more before the separator loses its definition.
const size_t LINE_KEPT_MAX = MAX_KEPT_BYTES;

std::string fmt(const char* f, long a = 0, long b = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Decodes one UTF-8 sequence at s[i]; returns its length (0 when invalid)
// and the code point in cp.
size_t utf8_sequence(const std::string& s, size_t i, uint32_t* cp) {
    const unsigned char c = (unsigned char)s[i];
    size_t n;
    uint32_t v;
    if (c < 0x80) { *cp = c; return 1; }
    if ((c & 0xE0) == 0xC0) { n = 2; v = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; v = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; v = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = (unsigned char)s[i + k];
        if ((t & 0xC0) != 0x80) return 0;
        v = (v << 6) | (t & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return n;
}

// UTF-8 to KS X 1001 through iconv, one character at a time where the
// whole line does not convert, so the character at fault can be named.
class ks_encoder {
public:
    ks_encoder() { cd_ = iconv_open("EUC-KR", "UTF-8"); }
    ~ks_encoder() { if (cd_ != (iconv_t)-1) iconv_close(cd_); }
    bool ok() const { return cd_ != (iconv_t)-1; }

    // Appends the KS form of utf8 to out; returns false when it does not convert.
    bool convert(const char* utf8, size_t n, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buf[4096];
        char* in = const_cast<char*>(utf8);
        size_t left = n;
        const size_t start = out.size();
        while (left > 0) {
            char* o = buf;
            size_t room = sizeof buf;
            const size_t r = iconv(cd_, &in, &left, &o, &room);
            out.append(buf, (size_t)(o - buf));
            if (r == (size_t)-1 && errno != E2BIG) {
                out.resize(start);
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

bool is_ks_byte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// The bytes of a line that the viewer keeps (14-255 before a CR), at
// most LINE_KEPT_MAX of them; also tells whether more were there.
std::string kept_bytes(const char* p, size_t n, bool* cut) {
    std::string k;
    *cut = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)p[i];
        if (ends_line(c)) break;
        if (!is_kept_byte(c)) continue;
        if (k.size() == LINE_KEPT_MAX) { *cut = true; break; }
        k.push_back((char)c);
    }
    return k;
}

std::string viewer_key(const std::string& kept, unsigned char separator) {
    char key[HEADWORD_SIZE];
    comparison_key(kept.c_str(), key, separator);
    return key;
}

// The key the headword alone should have: converted, upper-cased and
// trimmed as the viewer does, but without looking for the separator.
std::string intended_key(const std::string& headword) {
    char buf[HEADWORD_SIZE];
    std::snprintf(buf, sizeof buf, "%s", headword.c_str());
    string_ks_to_johab(buf);
    upper_ascii(buf);
    trim_spaces(buf);
    return buf;
}

struct entry {
    std::string key;
    size_t start, length;     // the written line in the arena, CR LF included
    long line;                // input line number
};

}  // namespace

bool is_valid_utf8(const std::string& s) {
    uint32_t cp;
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_sequence(s, i, &cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

prepare_result prepare_dictionary(const std::string& input, const prepare_options& options,
                                  void (*progress)(size_t, size_t)) {
    prepare_result result;
    input_encoding enc = options.encoding;
    if (enc == ENCODING_AUTO) enc = is_valid_utf8(input) ? ENCODING_UTF8 : ENCODING_EUC_KR;
    result.detected = enc;

    ks_encoder encoder;
    if (enc == ENCODING_UTF8 && !encoder.ok()) {
        result.problems.push_back({0, false, true, "this system's iconv cannot convert UTF-8 to EUC-KR"});
        return result;
    }

    std::string arena;
    arena.reserve(input.size() + input.size() / 8 + 16);
    std::vector<entry> entries;
    long lineno = 0;
    size_t pos = 0, last_report = 0;
    std::string ks, headword, definition;

    while (pos < input.size()) {
        size_t eol = input.find('\n', pos);
        if (eol == std::string::npos) eol = input.size();
        ++lineno;
        std::string raw = input.substr(pos, eol - pos);
        pos = eol + 1;
        if (progress && pos - last_report > (1u << 22)) {
            progress(std::min(pos, input.size()), input.size());
            last_report = pos;
        }
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();

        // To KS code, character by character where needed.
        ks.clear();
        bool left_out = false;
        if (enc == ENCODING_UTF8) {
            if (!encoder.convert(raw.data(), raw.size(), ks)) {
                ks.clear();
                uint32_t cp;
                for (size_t i = 0; i < raw.size();) {
                    size_t n = utf8_sequence(raw, i, &cp);
                    if (n == 0) { n = 1; cp = 0xFFFD; }
                    if (!encoder.convert(raw.data() + i, n, ks)) {
                        char what[96];
                        std::snprintf(what, sizeof what, "U+%04X cannot be written in KS X 1001", (unsigned)cp);
                        if (options.replace) {
                            ks.push_back((char)options.replacement);
                            result.problems.push_back({lineno, false, false, std::string(what) + "; replaced"});
                        } else {
                            result.problems.push_back({lineno, true, true, std::string(what) + "; line left out"});
                            left_out = true;
                            break;
                        }
                    }
                    i += n;
                }
            }
        } else {
            for (size_t i = 0; i < raw.size(); ++i) {
                const unsigned char c = (unsigned char)raw[i];
                if (c < 0x80) { ks.push_back((char)c); continue; }
                if (i + 1 < raw.size() && is_ks_byte(c) && is_ks_byte((unsigned char)raw[i + 1])) {
                    ks.push_back((char)c);
                    ks.push_back(raw[i + 1]);
                    ++i;
                    continue;
                }
                if (options.replace) {
                    ks.push_back((char)options.replacement);
                    result.problems.push_back({lineno, false, false, fmt("byte 0x%02lX is no KS X 1001 code; replaced", c)});
                } else {
                    result.problems.push_back({lineno, true, true, fmt("byte 0x%02lX is no KS X 1001 code; line left out", c)});
                    left_out = true;
                    break;
                }
            }
        }
        if (left_out) { ++result.left_out; continue; }

        // Control bytes: the viewer drops 0-12 and ends a line at CR, so
        // none of them may reach the file; TAB separates.
        const size_t tab = ks.find('\t');
        size_t split;
        bool by_tab = tab != std::string::npos;
        split = by_tab ? tab : ks.find((char)options.separator);
        headword = ks.substr(0, split == std::string::npos ? ks.size() : split);
        definition = split == std::string::npos ? std::string() : ks.substr(split + 1);
        auto clean = [](std::string& s, bool tabs_to_space) {
            std::string o;
            for (unsigned char c : s) {
                if (c == '\t' && tabs_to_space) o.push_back(' ');
                else if (c >= 14 || c == ' ') o.push_back((char)c);
            }
            s.swap(o);
        };
        clean(headword, false);
        clean(definition, true);
        while (!headword.empty() && headword.back() == ' ') headword.pop_back();
        headword.erase(0, std::min(headword.find_first_not_of(' '), headword.size()));

        if (headword.empty() && definition.empty()) continue;   // a blank line is no entry
        if (split == std::string::npos)
            result.problems.push_back({lineno, false, false, "no separator: the entry has no definition"});
        if (headword.empty()) {
            result.problems.push_back({lineno, true, true, "empty headword; line left out"});
            ++result.left_out;
            continue;
        }
        if (by_tab && headword.find((char)options.separator) != std::string::npos) {
            result.problems.push_back({lineno, true, true, "the separator stands inside the headword; line left out"});
            ++result.left_out;
            continue;
        }
        if (headword.size() >= HEADWORD_CUT)
            result.problems.push_back({lineno, false, true,
                fmt("headword of %ld bytes: the viewer cuts it and shows no definition (at most %ld)",
                    (long)headword.size(), (long)HEADWORD_CUT - 1)});

        const size_t start = arena.size();
        arena += headword;
        arena.push_back((char)options.separator);
        arena += definition;
        bool cut = false;
        const std::string kept = kept_bytes(arena.data() + start, arena.size() - start, &cut);
        if (cut)
            result.problems.push_back({lineno, false, true,
                fmt("line of %ld bytes: the viewer keeps only the first %ld", (long)(arena.size() - start),
                    (long)LINE_KEPT_MAX)});
        std::string key = viewer_key(kept, options.separator);
        if (headword.size() < size_t(HEADWORD_CUT) && key != intended_key(headword)) {
            // A Johab trail byte equal to the separator splits the line early.
            result.problems.push_back({lineno, true, true,
                "the viewer would split this line inside the headword (choose another separator); line left out"});
            arena.resize(start);
            ++result.left_out;
            continue;
        }
        arena += "\r\n";
        entries.push_back({std::move(key), start, arena.size() - start, lineno});
    }

    std::stable_sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) {
        return compare_keys(a.key.c_str(), b.key.c_str()) < 0;
    });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key == entries[i - 1].key)
            result.problems.push_back({entries[i].line, false, false,
                fmt("duplicate headword (also line %ld): a search shows only one of them", entries[i - 1].line)});

    result.output.reserve(arena.size());
    for (const entry& e : entries) result.output.append(arena, e.start, e.length);
    result.entries = (long)entries.size();
    if (progress) progress(input.size(), input.size());
    return result;
}

bool check_result::searchable() const {
    for (const problem& p : problems)
        if (p.fatal) return false;
    return true;
}

check_result check_dictionary(const std::string& text, unsigned char separator) {
    check_result result;

    // Line starts of the physical lines, for line numbers.
    std::vector<size_t> line_starts{0};
    bool lf_reported = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if ((i == 0 || text[i - 1] != '\r') && !lf_reported) {
                result.problems.push_back({(long)line_starts.size(), false, true,
                    "line ends with LF alone: the viewer runs the next line into it (lines must end with CR LF)"});
                lf_reported = true;
            }
            line_starts.push_back(i + 1);
        } else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            line_starts.push_back(i + 1);
        }
    }
    auto line_of = [&](size_t offset) {
        return (long)(std::upper_bound(line_starts.begin(), line_starts.end(), offset) - line_starts.begin());
    };

    const std::string index = build_index(text);
    const size_t n = index.size() / 4;
    std::string previous_key;
    long previous_line = 0;
    bool order_reported = false;
    for (size_t k = 0; k < n; ++k) {
        const unsigned char* b = (const unsigned char*)index.data() + 4 * k;
        const size_t offset = (size_t)(uint32_t)get_index_offset(b);
        const long line = line_of(offset);
        // The index builder's extra last entry for a final line break.
        if (k + 1 == n && offset + 1 == text.size() && (text[offset] == '\r' || text[offset] == '\n')) break;
        bool cut = false;
        const std::string kept = kept_bytes(text.data() + offset, text.size() - offset, &cut);
        ++result.entries;
        if (cut)
            result.problems.push_back({line, false, true,
                fmt("line of more than %ld bytes: the viewer keeps only the first %ld", (long)LINE_KEPT_MAX,
                    (long)LINE_KEPT_MAX)});
        for (size_t i = 0; i < kept.size(); ++i) {
            const unsigned char c = (unsigned char)kept[i];
            if (c < 0x80) continue;
            if (i + 1 < kept.size() && is_ks_byte(c) && is_ks_byte((unsigned char)kept[i + 1])) { ++i; continue; }
            result.problems.push_back({line, false, true, fmt("byte 0x%02lX is no KS X 1001 code", c)});
            break;
        }
        const size_t sep = kept.find((char)separator);
        if (sep == std::string::npos)
            result.problems.push_back({line, false, false, "no separator: the entry has no definition"});
        else if (sep >= size_t(HEADWORD_CUT))
            result.problems.push_back({line, false, true,
                fmt("headword of %ld bytes: the viewer cuts it and shows no definition", (long)sep)});
        const std::string key = viewer_key(kept, separator);
        if (k > 0) {
            const int c = compare_keys(previous_key.c_str(), key.c_str());
            if (c > 0 && !order_reported) {
                result.problems.push_back({line, false, true,
                    fmt("out of order: sorts before line %ld (run kalmprep on the file to sort it)", previous_line)});
                order_reported = true;
            } else if (c == 0) {
                result.problems.push_back({line, false, false,
                    fmt("duplicate headword (also line %ld): a search shows only one of them", previous_line)});
            }
        }
        previous_key = key;
        previous_line = line;
    }
    return result;
}

std::string build_index(const std::string& text) {
    std::string index;
    offset_scanner scanner;
    reset_offset_scanner(&scanner);
    const size_t block = 1 << 16;
    std::string out(max_offsets_for(block) * INDEX_ENTRY_SIZE, '\0');
    for (size_t done = 0; done < text.size(); done += block) {
        const size_t n = std::min(block, text.size() - done);
        const size_t k = scan_offsets(&scanner, (const unsigned char*)text.data() + done, n, (unsigned char*)&out[0]);
        index.append(out, 0, k * INDEX_ENTRY_SIZE);
    }
    const size_t k = finish_offset_scan(&scanner, (unsigned char*)&out[0]);
    index.append(out, 0, k * INDEX_ENTRY_SIZE);
    return index;
}
