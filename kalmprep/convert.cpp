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
// Columns count characters from 1, a bad sequence as one.
struct decode_faults {
    int64_t bad = 0, bad_first = 0, bad_column = 0;                          // invalid bytes or codes
    int64_t unencodable = 0, unencodable_first = 0, unencodable_column = 0;  // characters KS X 1001 lacks
};

// The code point of the UTF-8 character at s[0..n) when it is a
// compatibility jamo or the filler, with its length in *k; else 0.
uint32_t utf8_jamo_at(const unsigned char* s, size_t n, size_t* k) {
    uint32_t cp;
    *k = n ? utf8_decode(s, n, &cp) : 0;
    return *k && cp >= 0x3131 && cp <= FILL_CODE_POINT ? cp : 0;
}

// The syllable that the filler's three jamo at s[0..n) write, with the
// bytes they take in *k; 0 when they write none.
uint32_t utf8_filled_syllable(const unsigned char* s, size_t n, size_t* k) {
    uint32_t jamo[FILLED_SYLLABLE_JAMO];
    size_t at = 0;
    for (uint32_t& j : jamo) {
        size_t len;
        if (!(j = utf8_jamo_at(s + at, n - at, &len))) return 0;
        at += len;
    }
    *k = at;
    return compose_filled_syllable(jamo[0], jamo[1], jamo[2]);
}

// The same for KS code: three two-byte codes after the fill code.
uint32_t ks_filled_syllable(const unsigned char* s, size_t n) {
    if (n < 2 * FILLED_SYLLABLE_JAMO) return 0;
    uint32_t jamo[FILLED_SYLLABLE_JAMO];
    for (int j = 0; j < FILLED_SYLLABLE_JAMO; ++j) jamo[j] = ks_to_unicode(s[2 * j], s[2 * j + 1]);
    return compose_filled_syllable(jamo[0], jamo[1], jamo[2]);
}

// Writes the KS code of cp (to_ks: unicode_to_ks_table()) at ks[*w], or
// counts it among the characters KS X 1001 lacks (then, with replace,
// writes the replacement; else stops *writing).
void put_character(const uint16_t* to_ks, uint32_t cp, int64_t column, unsigned char* ks, size_t* w, bool* writing,
                   bool replace, unsigned char replacement, decode_faults* f) {
    const uint16_t code = cp < 0x10000 ? to_ks[cp] : 0;
    if (code) {
        if (*writing) {
            ks[(*w)++] = (unsigned char)(code >> 8);
            ks[(*w)++] = (unsigned char)code;
        }
        return;
    }
    if (f->unencodable++ == 0) {
        f->unencodable_first = cp;
        f->unencodable_column = column;
    }
    if (!replace) *writing = false;
    else if (*writing) ks[(*w)++] = replacement;
}

// Decodes UTF-8 s[0..n) to KS code at ks (room for n bytes).  Returns the
// KS bytes written; with replace, each bad sequence and each character
// KS X 1001 lacks becomes one replacement byte, else decoding stops
// writing at the first of them (and still looks at the rest).
size_t decode_utf8(const unsigned char* s, size_t n, unsigned char* ks, bool replace, unsigned char replacement,
                   decode_faults* f) {
    const uint16_t* to_ks = unicode_to_ks_table();
    size_t w = 0;
    bool writing = true;
    size_t i = 0;
    int64_t column = 0;
    while (i < n) {
        ++column;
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
                f->bad_column = column;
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
        const int64_t at = column;
        i += k;
        if (cp == FILL_CODE_POINT) {
            size_t taken;
            if (const uint32_t syllable = utf8_filled_syllable(s + i, n - i, &taken)) {
                cp = syllable;
                i += taken;
                column += FILLED_SYLLABLE_JAMO;
            }
        }
        // Canonical composition of Hangul: L V, LV T, L V T.  What composes
        // with a character before it is a vowel or a trailing consonant of
        // the conjoining jamo (U+1161-U+11C2), whose UTF-8 starts with 0xE1.
        while (i < n && s[i] == 0xE1) {
            uint32_t next;
            const size_t k2 = utf8_decode(s + i, n - i, &next);
            const uint32_t composed = k2 ? compose_hangul(cp, next) : 0;
            if (!composed) break;
            cp = composed;
            i += k2;
            ++column;
        }
        put_character(to_ks, cp, at, ks, &w, &writing, replace, replacement, f);
    }
    return w;
}

// The same for EUC-KR: ASCII and pairs of bytes 0xA1-0xFE pass, a
// syllable written with the fill code is composed; any other byte (with
// its trail, for a CP949 code) is bad.
size_t decode_ks(const unsigned char* s, size_t n, unsigned char* ks, bool replace, unsigned char replacement,
                 decode_faults* f) {
    const uint16_t* to_ks = unicode_to_ks_table();
    size_t w = 0;
    bool writing = true;
    int64_t column = 0;
    for (size_t i = 0; i < n;) {
        ++column;
        const unsigned c = s[i];
        if (c < 0x80) {
            if (writing) ks[w++] = (unsigned char)c;
            ++i;
            continue;
        }
        if (i + 1 < n && is_ks_byte(c) && is_ks_byte(s[i + 1])) {
            if (ks_to_unicode(c, s[i + 1]) == FILL_CODE_POINT) {
                if (const uint32_t syllable = ks_filled_syllable(s + i + 2, n - i - 2)) {
                    put_character(to_ks, syllable, column, ks, &w, &writing, replace, replacement, f);
                    i += 2 + 2 * FILLED_SYLLABLE_JAMO;
                    continue;
                }
            }
            if (writing) {
                ks[w++] = (unsigned char)c;
                ks[w++] = s[i + 1];
            }
            i += 2;
            continue;
        }
        const bool cp949 = c >= 0x81 && c <= 0xFE && i + 1 < n && is_cp949_trail(s[i + 1]);
        if (f->bad++ == 0) {
            f->bad_first = cp949 ? int64_t(c) << 8 | s[i + 1] : int64_t(c);
            f->bad_column = column;
        }
        if (!replace) writing = false;
        else if (writing) ks[w++] = replacement;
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

encoding_tally tally_lines(const unsigned char* s, size_t n, int64_t most_non_ascii) {
    encoding_tally t;
    for (size_t pos = 0; pos < n && t.non_ascii < most_non_ascii;) {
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

namespace {

// The room a chunk's lines are converted into: a line of n bytes and its
// LF become at most n + 3 bytes (a separator added, CR LF for LF), and a
// line that is an entry has at least one byte: so twice the input, and 3
// for a last line without LF.
size_t room_for(size_t input_bytes) { return 2 * input_bytes + 16; }

// Step 1: the line in KS code, in *ks and *kn (the line itself when it is
// ASCII).  False when the line is left out for what it holds, with its
// problem added.
bool line_to_ks(const unsigned char* line, size_t len, long lineno, chunk_job* job, const read_rules& rules,
                const prepare_options& o, const unsigned char** ks, size_t* kn) {
    thread_local scratch ks_room;
    *ks = line;
    *kn = len;
    if (all_ascii(line, len)) return true;
    unsigned char* room = ks_room.at_least(len + 8);
    decode_faults f;
    const bool euc_kr = rules.encoding == ENCODING_EUC_KR;
    *kn = euc_kr ? decode_ks(line, len, room, o.replace, o.replacement, &f)
                 : decode_utf8(line, len, room, o.replace, o.replacement, &f);
    *ks = room;
    if (rules.tally) {
        // A line is valid in the encoding it was decoded in when decoding
        // met no bad byte: only the other needs a look of its own.
        ++job->tally.non_ascii;
        job->tally.valid_utf8 += euc_kr ? valid_utf8(line, len) : f.bad == 0;
        job->tally.valid_ks += euc_kr ? f.bad == 0 : valid_ks(line, len);
    }
    if (f.bad) {
        const problem_kind kind = rules.encoding == ENCODING_EUC_KR ? PROBLEM_NOT_KS
                                  : rules.from_utf16                ? PROBLEM_NOT_UTF16
                                                                    : PROBLEM_NOT_UTF8;
        job->problems.push_back(o.replace ? invalid_codes_replaced(kind, lineno, f.bad)
                                          : invalid_code(kind, lineno, f.bad_first, f.bad_column));
    }
    if (f.unencodable) {
        const uint32_t cp = uint32_t(f.unencodable_first);
        if (o.replace)
            job->problems.push_back(unencodable_replaced(lineno, cp, f.unencodable_column, f.unencodable - 1));
        else if (!f.bad)
            job->problems.push_back(unencodable(lineno, cp, f.unencodable_column, f.unencodable - 1));
    }
    return o.replace || !(f.bad || f.unencodable);
}

// Step 2: the line written at out + start as the viewer reads it, split at
// the first TAB, or else at the first separator: only kept bytes (the
// viewer drops 0-12 and ends a line at CR), the headword trimmed, a TAB in
// the definition made a space.  Returns the end of what it wrote;
// *head_len is the headword's length, *tab and *split tell where it split.
size_t write_split_line(const unsigned char* ks, size_t kn, unsigned char sep, char* out, size_t start,
                        size_t* head_len, bool* tab, bool* split) {
    const unsigned char* at_tab = static_cast<const unsigned char*>(std::memchr(ks, '\t', kn));
    const unsigned char* at = at_tab ? at_tab : static_cast<const unsigned char*>(std::memchr(ks, sep, kn));
    *tab = at_tab != nullptr;
    *split = at != nullptr;
    const size_t head_end = at ? size_t(at - ks) : kn;
    size_t w = start;
    for (size_t i = 0; i < head_end; ++i) {
        const unsigned char b = ks[i];
        if (!is_kept_byte(b) || (b == ' ' && w == start)) continue;
        out[w++] = (char)b;
    }
    while (w > start && out[w - 1] == ' ') --w;
    *head_len = w - start;
    out[w++] = (char)sep;
    for (size_t i = head_end + 1; i < kn; ++i) {
        const unsigned char b = ks[i];
        if (b == '\t')
            out[w++] = ' ';
        else if (is_kept_byte(b))
            out[w++] = (char)b;
    }
    return w;
}

// Counts, for a line that did not split, which other separators it holds.
void count_other_separators(const unsigned char* ks, size_t kn, chunk_job* job) {
    for (int k = 0; k < OTHER_SEPARATOR_COUNT; ++k)
        if (std::memchr(ks, OTHER_SEPARATORS[k], kn)) ++job->holding_other[k];
}

// Step 3: whether the viewer finds the written line's entry and shows all
// of it; if not, its problem is added.  key receives its comparison key.
bool viewer_shows_whole(const char* line, size_t line_len, size_t head_len, bool tab, long lineno, chunk_job* job,
                        unsigned char sep, char* key) {
    if (head_len == 0) {
        job->problems.push_back(empty_headword(lineno));
        return false;
    }
    if (tab && std::memchr(line, sep, head_len)) {
        job->problems.push_back(separator_in_headword(lineno));
        return false;
    }
    if (head_len >= size_t(HEADWORD_CUT)) {
        job->problems.push_back(long_headword(lineno, int64_t(head_len)));
        return false;
    }
    if (line_len > size_t(MAX_KEPT_BYTES)) {
        job->problems.push_back(long_line(lineno, int64_t(line_len)));
        return false;
    }
    // The viewer splits only at a separator that stands as a character of
    // its own, so a code whose second byte equals it splits nothing.
    written_line_key(line, line_len, key, sep);
    return true;
}

void start_chunk(chunk_job* job) {
    free_chunk(job);
    job->problems.clear();
    job->lines = 0;
    job->entries = job->left_out = 0;
    job->tally = encoding_tally();
    job->split_tried = job->split_found = 0;
    for (int64_t& h : job->holding_other) h = 0;
}

// Converts each line of the chunk into out, the next where the last
// entry left off: calls entry(index, start, length, key) for each line
// written at out + start (its CR LF included), which returns where the
// next line goes.
template <typename on_entry>
void convert_lines(chunk_job* job, const read_rules& rules, const prepare_options& o, char* out, on_entry entry) {
    const unsigned char sep = o.separator;
    const unsigned char* s = job->begin;
    const size_t n = job->size;
    size_t w = 0;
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

        const unsigned char* ks;
        size_t kn;
        if (!line_to_ks(line, len, lineno, job, rules, o, &ks, &kn)) {
            ++job->left_out;
            continue;
        }
        size_t head_len;
        bool tab, split;
        const size_t line_end = write_split_line(ks, kn, sep, out, w, &head_len, &tab, &split);
        const size_t line_len = line_end - w;
        if (line_len == 1) continue;  // a blank line is no entry
        ++job->split_tried;
        if (split) ++job->split_found;
        else count_other_separators(ks, kn, job);
        char key[HEADWORD_SIZE];
        if (!viewer_shows_whole(out + w, line_len, head_len, tab, lineno, job, sep, key)) {
            ++job->left_out;
            continue;
        }
        if (!split) job->problems.push_back(no_separator(lineno));
        out[line_end] = '\r';
        out[line_end + 1] = '\n';
        ++job->entries;
        w = entry(index, w, line_len + 2, key);
    }
}

}  // namespace

void convert_chunk(chunk_job* job, const read_rules& rules, const prepare_options& o) {
    start_chunk(job);
    job->out = static_cast<char*>(std::malloc(room_for(job->size)));
    if (!job->out) std::abort();
    size_t w = 0;
    convert_lines(job, rules, o, job->out, [&](uint32_t index, size_t start, size_t length, const char* key) {
        job->records.push_back({key_prefix(key), index, uint32_t(start)});
        return w = start + length;
    });
    job->out_size = w;
    // Give back the room the lines did not take.
    if (char* fitted = static_cast<char*>(std::realloc(job->out, w ? w : 1))) job->out = fitted;
    std::sort(job->records.begin(), job->records.end(), [](const sort_record& a, const sort_record& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.line < b.line;
    });
}

void measure_chunk(chunk_job* job, const read_rules& rules, const prepare_options& o) {
    start_chunk(job);
    // One line at a time: the room is used again for each.
    size_t longest = 0;
    for (size_t pos = 0; pos < job->size;) {
        const void* nl = std::memchr(job->begin + pos, '\n', job->size - pos);
        const size_t end = nl ? size_t(static_cast<const unsigned char*>(nl) - job->begin) : job->size;
        longest = std::max(longest, end - pos);
        pos = end + 1;
    }
    char* room = static_cast<char*>(std::malloc(room_for(longest)));
    if (!room) std::abort();
    convert_lines(job, rules, o, room, [&](uint32_t, size_t, size_t length, const char*) {
        job->out_size += length;
        return size_t(0);
    });
    std::free(room);
}
