// One word-list line to one dictionary line: decoded from UTF-8 or
// EUC-KR to KS code (Hangul jamo composed), split at the TAB or the
// separator, control bytes dropped, the headword trimmed, checked against
// what the viewer will make of it.
#include "kalmprep/convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dict/lookup.h"
#include "kalmprep/ks_unicode.h"

namespace {

// A trail byte of the CP949 extension (lead 0x81-0xFE).
bool is_cp949_trail(unsigned b) { return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || b >= 0x81; }

bool all_ascii(const unsigned char* s, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ull) return false;
    }
    for (; i < n; ++i)
        if (s[i] & 0x80) return false;
    return true;
}

bool valid_utf8(const unsigned char* s, size_t n) {
    uint32_t cp;
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t k = utf8_decode(s + i, n - i, &cp);
        if (k == 0) return false;
        i += k;
    }
    return true;
}

bool valid_ks(const unsigned char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) continue;
        if (i + 1 < n && is_ks_byte(s[i]) && is_ks_byte(s[i + 1])) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// What went wrong while decoding one line (the first of each kind).
struct decode_faults {
    int64_t bad = 0, bad_first = 0, bad_column = 0;  // invalid bytes or codes
    int64_t unencodable = 0, unencodable_first = 0;  // characters KS X 1001 lacks
};

// Decodes UTF-8 s[0..n) to KS code at ks (room for n bytes).  Returns the
// KS bytes written; with replace, each bad sequence and each character
// KS X 1001 lacks becomes one replacement byte, else decoding stops
// writing at the first of them (and still looks at the rest).
size_t decode_utf8(const unsigned char* s, size_t n, unsigned char* ks, bool replace, unsigned char replacement,
                   decode_faults* f) {
    size_t w = 0;
    bool writing = true;
    size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            if (writing) ks[w++] = (unsigned char)c;
            ++i;
            continue;
        }
        uint32_t cp;
        size_t k = utf8_decode(s + i, n - i, &cp);
        if (k == 0) {
            if (f->bad++ == 0) {
                f->bad_first = c;
                f->bad_column = (int64_t)i + 1;
            }
            // The continuation bytes that follow belong to the same bad sequence.
            size_t skip = 1;
            while (skip < 4 && i + skip < n && (s[i + skip] & 0xC0) == 0x80) ++skip;
            if (replace) {
                if (writing) ks[w++] = replacement;
            } else {
                writing = false;
            }
            i += skip;
            continue;
        }
        i += k;
        // Canonical composition of Hangul: L V, LV T, L V T.
        while (i < n && s[i] >= 0x80) {
            uint32_t next;
            const size_t k2 = utf8_decode(s + i, n - i, &next);
            const uint32_t composed = k2 ? compose_hangul(cp, next) : 0;
            if (!composed) break;
            cp = composed;
            i += k2;
        }
        const uint16_t code = unicode_to_ks(cp);
        if (code) {
            if (writing) {
                ks[w++] = (unsigned char)(code >> 8);
                ks[w++] = (unsigned char)code;
            }
        } else {
            if (f->unencodable++ == 0) f->unencodable_first = cp;
            if (replace) {
                if (writing) ks[w++] = replacement;
            } else {
                writing = false;
            }
        }
    }
    return w;
}

// The same for EUC-KR: ASCII and pairs of bytes 0xA1-0xFE pass; any other
// byte (with its trail, for a CP949 code) is bad.
size_t decode_ks(const unsigned char* s, size_t n, unsigned char* ks, bool replace, unsigned char replacement,
                 decode_faults* f) {
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ks[w++] = (unsigned char)c;
            ++i;
            continue;
        }
        if (i + 1 < n && is_ks_byte(c) && is_ks_byte(s[i + 1])) {
            ks[w++] = (unsigned char)c;
            ks[w++] = s[i + 1];
            i += 2;
            continue;
        }
        const bool cp949 = c >= 0x81 && c <= 0xFE && i + 1 < n && is_cp949_trail(s[i + 1]);
        if (f->bad++ == 0) {
            f->bad_first = cp949 ? int64_t(c) << 8 | s[i + 1] : int64_t(c);
            f->bad_column = (int64_t)i + 1;
        }
        if (!replace) return w;
        ks[w++] = replacement;
        i += cp949 ? 2 : 1;
    }
    return w;
}

// Per-thread room for the KS bytes of one line.
struct scratch {
    unsigned char* data = nullptr;
    size_t room = 0;
    ~scratch() { std::free(data); }
    unsigned char* at_least(size_t n) {
        if (n > room) {
            std::free(data);
            room = std::max(n, size_t(4096));
            data = static_cast<unsigned char*>(std::malloc(room));
            if (!data) std::abort();
        }
        return data;
    }
};

void add(std::vector<problem>& ps, long line, problem_kind kind, bool left_out, bool fatal, int64_t a = 0,
         int64_t b = 0, bool replaced = false) {
    ps.push_back({line, kind, left_out, replaced, fatal, a, b, 0});
}

}  // namespace

void written_line_key(const char* line, size_t n, char* key, unsigned char separator) {
    char head[KEY_SOURCE_BYTES + 1];
    const size_t k = std::min(n, size_t(KEY_SOURCE_BYTES));
    std::memcpy(head, line, k);
    head[k] = 0;
    comparison_key(head, key, separator);
}

uint64_t key_prefix(const char* key) {
    uint64_t p = 0;
    for (int i = 0; i < 8; ++i) {
        p <<= 8;
        if (*key) p |= (unsigned char)*key++;
    }
    return p;
}

encoding_tally tally_lines(const unsigned char* s, size_t n) {
    encoding_tally t;
    for (size_t pos = 0; pos < n;) {
        const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(s + pos, '\n', n - pos));
        const size_t end = nl ? size_t(nl - s) : n;
        if (!all_ascii(s + pos, end - pos)) {
            ++t.non_ascii;
            t.valid_utf8 += valid_utf8(s + pos, end - pos);
            t.valid_ks += valid_ks(s + pos, end - pos);
        }
        pos = end + 1;
    }
    return t;
}

input_encoding encoding_of(const encoding_tally& t, encoding_reason* reason) {
    if (t.non_ascii == 0) {
        *reason = REASON_ASCII;
        return ENCODING_UTF8;
    }
    *reason = REASON_MAJORITY;
    return t.valid_ks > t.valid_utf8 ? ENCODING_EUC_KR : ENCODING_UTF8;
}

void free_chunk(chunk_job* job) {
    std::free(job->out);
    job->out = nullptr;
    job->out_size = 0;
    std::vector<sort_record>().swap(job->records);
}

void convert_chunk(chunk_job* job, const read_rules& rules, const prepare_options& o) {
    thread_local scratch ks_room;
    free_chunk(job);
    job->problems.clear();
    job->lines = 0;
    job->entries = job->left_out = 0;
    job->tally = encoding_tally();
    // A line of n bytes and its LF become at most n + 3 bytes (a separator
    // added, CR LF for LF), and a line that is an entry has at least one
    // byte: so twice the input, and 3 for a last line without LF.
    job->out = static_cast<char*>(std::malloc(2 * job->size + 16));
    if (!job->out) std::abort();
    char* const out = job->out;
    size_t w = 0;
    const unsigned char sep = o.separator;
    const unsigned char* s = job->begin;
    const size_t n = job->size;
    long lineno = 0;

    for (size_t pos = 0; pos < n;) {
        const unsigned char* nl = static_cast<const unsigned char*>(std::memchr(s + pos, '\n', n - pos));
        const size_t end = nl ? size_t(nl - s) : n;
        const unsigned char* line = s + pos;
        size_t len = end - pos;
        pos = end + 1;
        const uint32_t index = job->lines++;
        ++lineno;
        if (len > 0 && line[len - 1] == '\r') --len;

        // To KS code.
        const unsigned char* ks = line;
        size_t kn = len;
        if (!all_ascii(line, len)) {
            if (rules.tally) {
                ++job->tally.non_ascii;
                job->tally.valid_utf8 += valid_utf8(line, len);
                job->tally.valid_ks += valid_ks(line, len);
            }
            unsigned char* room = ks_room.at_least(len + 8);
            decode_faults f;
            kn = rules.encoding == ENCODING_EUC_KR ? decode_ks(line, len, room, o.replace, o.replacement, &f)
                                                   : decode_utf8(line, len, room, o.replace, o.replacement, &f);
            ks = room;
            if (f.bad) {
                const problem_kind kind = rules.encoding == ENCODING_EUC_KR ? PROBLEM_NOT_KS
                                          : rules.from_utf16                ? PROBLEM_NOT_UTF16
                                                                            : PROBLEM_NOT_UTF8;
                if (o.replace)
                    add(job->problems, lineno, kind, false, false, f.bad, 0, true);
                else
                    add(job->problems, lineno, kind, true, true, f.bad_first, f.bad_column);
            }
            if (f.unencodable) {
                if (o.replace)
                    add(job->problems, lineno, PROBLEM_UNENCODABLE, false, false, f.unencodable_first,
                        f.unencodable - 1, true);
                else if (!f.bad)
                    add(job->problems, lineno, PROBLEM_UNENCODABLE, true, true, f.unencodable_first,
                        f.unencodable - 1);
            }
            if (!o.replace && (f.bad || f.unencodable)) {
                ++job->left_out;
                continue;
            }
        }

        // Headword and definition: split at the first TAB, or else at the
        // first separator.  Only kept bytes reach the file (the viewer
        // drops 0-12 and ends a line at CR); a TAB in the definition
        // becomes a space.
        const unsigned char* tab = static_cast<const unsigned char*>(std::memchr(ks, '\t', kn));
        const unsigned char* split = tab ? tab : static_cast<const unsigned char*>(std::memchr(ks, sep, kn));
        const size_t head_end = split ? size_t(split - ks) : kn;
        const size_t start = w;
        for (size_t i = 0; i < head_end; ++i) {
            const unsigned char b = ks[i];
            if (!is_kept_byte(b) || (b == ' ' && w == start)) continue;
            out[w++] = (char)b;
        }
        while (w > start && out[w - 1] == ' ') --w;
        const size_t head_len = w - start;
        out[w++] = (char)sep;
        for (size_t i = head_end + 1; i < kn; ++i) {
            const unsigned char b = ks[i];
            if (b == '\t')
                out[w++] = ' ';
            else if (is_kept_byte(b))
                out[w++] = (char)b;
        }
        const size_t def_len = w - start - head_len - 1;
        if (head_len == 0 && def_len == 0) {  // a blank line is no entry
            w = start;
            continue;
        }
        if (!split) add(job->problems, lineno, PROBLEM_NO_SEPARATOR, false, false);
        if (head_len == 0) {
            add(job->problems, lineno, PROBLEM_EMPTY_HEADWORD, true, true);
            ++job->left_out;
            w = start;
            continue;
        }
        if (tab && std::memchr(out + start, sep, head_len)) {
            add(job->problems, lineno, PROBLEM_SEPARATOR_IN_HEADWORD, true, true);
            ++job->left_out;
            w = start;
            continue;
        }
        if (head_len >= size_t(HEADWORD_CUT)) add(job->problems, lineno, PROBLEM_LONG_HEADWORD, false, true, head_len);
        const size_t line_len = w - start;
        if (line_len > size_t(MAX_KEPT_BYTES)) add(job->problems, lineno, PROBLEM_LONG_LINE, false, true, line_len);
        char key[HEADWORD_SIZE];
        written_line_key(out + start, line_len, key, sep);
        // A Johab trail byte equal to the separator splits the line early.
        if (head_len < size_t(HEADWORD_CUT) && std::strlen(key) != head_len) {
            add(job->problems, lineno, PROBLEM_SPLIT_INSIDE_HEADWORD, true, true);
            ++job->left_out;
            w = start;
            continue;
        }
        out[w++] = '\r';
        out[w++] = '\n';
        ++job->entries;
        if (rules.keep) job->records.push_back({key_prefix(key), index, uint32_t(start)});
        else w = 0;  // only counting: the room is used again
        if (!rules.keep) job->out_size += line_len + 2;
    }
    if (rules.keep) {
        job->out_size = w;
        // Give back the room the lines did not take.
        if (char* fitted = static_cast<char*>(std::realloc(job->out, w ? w : 1))) job->out = fitted;
        std::sort(job->records.begin(), job->records.end(), [](const sort_record& a, const sort_record& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : a.line < b.line;
        });
    } else {
        std::free(job->out);
        job->out = nullptr;
    }
}
