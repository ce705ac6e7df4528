// The entry reader, the headword cache and the binary search.
#include "dict/lookup.h"

#include <cstring>

#include "dict/format.h"
#include "dict/settings.h"
#include "hancodes/codes.h"

lookup_rec lookup;

// A line's bytes are taken from the file layer this many at a time; a line
// usually fits one view, and a view costs no copy.
const size_t LINE_VIEW_BYTES = LINE_BUFFER_SIZE;
// A headword is made from at most HEADWORD_SIZE kept bytes of its line, so
// a probe of the search asks for little more.
const size_t HEADWORD_VIEW_BYTES = 2 * HEADWORD_SIZE;

void reset_lookup() {
    std::memset(lookup.line_buffer, 0, sizeof lookup.line_buffer);
    std::memset(lookup.headword, 0, sizeof lookup.headword);
    std::memset(lookup.definition, 0, sizeof lookup.definition);
    lookup.entry_count = 0;
    lookup.current_entry = 0;
    lookup.text_file = PLAT_NO_FILE;
    lookup.index_file = PLAT_NO_FILE;
    lookup.text_path = nullptr;
    lookup.index_path = nullptr;
    init_headword_cache();
    forget_top_probes();
}

void init_headword_cache() {
    for (int s = 0; s < HEADWORD_CACHE_SLOTS; ++s) {
        lookup.headword_cache[s].entry = -1;
        lookup.headword_cache[s].headword[0] = 0;
    }
}

void forget_top_probes() {
    for (int p = 0; p < TOP_PROBE_PLACES; ++p) {
        lookup.top_probe_entries[p] = -1;
    }
    lookup.top_probes_count = 0;
    lookup.top_probes_separator = 0;
}

int open_dictionary(const char* text_path, const char* index_path) {
    forget_top_probes();
    lookup.text_file = PLAT_NO_FILE;
    lookup.index_file = PLAT_NO_FILE;
    lookup.text_path = text_path;
    lookup.index_path = index_path;
    lookup.text_file = plat_open_read(text_path);
    if (lookup.text_file == PLAT_NO_FILE) return DICTIONARY_NO_TEXT;
    lookup.index_file = plat_open_read(index_path);
    if (lookup.index_file == PLAT_NO_FILE) return DICTIONARY_NO_INDEX;
    lookup.entry_count = count_entries();
    init_headword_cache();
    lookup.definition[0] = 0;
    return DICTIONARY_OPEN;
}

void close_dictionary() {
    if (lookup.index_file != PLAT_NO_FILE) plat_close(lookup.index_file);
    if (lookup.text_file != PLAT_NO_FILE) plat_close(lookup.text_file);
    lookup.index_file = PLAT_NO_FILE;
    lookup.text_file = PLAT_NO_FILE;
}

int follow_file_changes() {
    // A look-up before the files were opened (or after they were closed)
    // has nothing to follow.
    if (lookup.text_path == nullptr || lookup.index_path == nullptr) return 0;
    // Both are asked (|, not ||): each call takes its own file's notices.
    if (!(plat_file_may_have_changed(lookup.text_file) | plat_file_may_have_changed(lookup.index_file))) return 0;
    if (!plat_file_changed(lookup.text_file) && !plat_file_changed(lookup.index_file)) return 0;
    close_dictionary();
    lookup.text_file = plat_open_read(lookup.text_path);
    lookup.index_file = lookup.text_file == PLAT_NO_FILE ? PLAT_NO_FILE : plat_open_read(lookup.index_path);
    lookup.entry_count = lookup.index_file == PLAT_NO_FILE ? 0 : count_entries();
    init_headword_cache();
    forget_top_probes();
    if (lookup.current_entry >= lookup.entry_count)
        lookup.current_entry = lookup.entry_count > 0 ? lookup.entry_count - 1 : 0;
    if (lookup.entry_count == 0) {
        lookup.line_buffer[0] = 0;
        lookup.headword[0] = 0;
        lookup.definition[0] = 0;
    }
    return 1;
}

// The end of previous_entry and next_entry when there is no entry to move
// to: after the files changed, the entry stayed on is read from them now.
static int stay(int changed) {
    if (changed && lookup.entry_count > 0) read_entry(lookup.current_entry);
    return 0;
}

int previous_entry() {
    const int changed = follow_file_changes();
    if (lookup.current_entry <= 0) return stay(changed);
    lookup.current_entry--;
    read_entry(lookup.current_entry);
    return 1;
}

int next_entry() {
    const int changed = follow_file_changes();
    if (lookup.current_entry + 1 >= lookup.entry_count) return stay(changed);
    lookup.current_entry++;
    read_entry(lookup.current_entry);
    return 1;
}

// The line offset of entry n, or -1 when the index has no such entry.
static int32_t entry_offset(int32_t n) {
    unsigned char raw[INDEX_ENTRY_SIZE];
    if (n < 0) return -1;
    if (plat_seek(lookup.index_file, int64_t(n) * INDEX_ENTRY_SIZE) != 0) return -1;
    if (plat_read4(lookup.index_file, raw) != 0) return -1;
    return get_index_offset(raw);
}

// How far back from an offset the check for a line start looks through
// dropped bytes (0-9, 11, 12) for the line break before them: far more
// than any real line's leading control bytes, and still a few pages.
const int64_t LINE_START_LOOKBACK = 4096;

// Whether offset can be where a line starts in the text bytes (size of
// them), as the index builder puts offsets: at the start of the text, or
// after a CR or LF with only dropped bytes between.  An offset with a kept
// byte right before it (inside a line: an index that belongs to another
// text) or past the end is no line start.  Dropped bytes beyond
// LINE_START_LOOKBACK pass.  Reads at most that many bytes; changes nothing.
static bool starts_line_in(const unsigned char* bytes, int64_t size, int32_t offset) {
    if (offset == 0) return true;
    if (offset < 0 || offset > size) return false;
    if (bytes[offset - 1] == 10) return true;  // after CR LF, nearly every line
    const int64_t stop = offset > LINE_START_LOOKBACK ? offset - LINE_START_LOOKBACK : 0;
    for (int64_t i = offset - 1; i >= stop; --i) {
        const unsigned char c = bytes[i];
        if (c == 13 || c == 10) return true;
        if (is_kept_byte(c)) return false;
    }
    return true;
}

// starts_line_in over the open text; every offset of a text not held in
// memory (plat_file_bytes) passes, its check left to the reading.  Reads
// no file and moves nothing.
static bool starts_line(int32_t offset) {
    int64_t size = 0;
    const unsigned char* bytes = plat_file_bytes(lookup.text_file, &size);
    return !bytes || starts_line_in(bytes, size, offset);
}

// The count of bytes from p, at most n, that a line keeps before the first
// one it does not (is_kept_byte: a byte 0-13, CR among them), taken eight
// at a time.  Reads only p[0] to p[n - 1]; changes nothing.
static size_t kept_run(const unsigned char* p, size_t n) {
    const uint64_t ones = 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // A byte below 14 sets its top bit here, and no byte before the
        // first such byte does (a borrow starts only at one).
        if ((w - 14 * ones) & ~w & (0x80 * ones)) break;
    }
    while (i < n && is_kept_byte(p[i])) ++i;
    return i;
}

// True when the last of the k bytes at p is a lead byte whose trail did
// not fit, as the conversion pairs them from the first (is_ks_lead).
static bool ends_on_lead(const unsigned char* p, size_t k) {
    size_t i = 0;
    while (i < k) i += is_ks_lead(p[i]) ? 2 : 1;
    return i > k;
}

// Takes a line's kept bytes into line_buffer: up to the CR, the end of the
// bytes or MAX_LINE_SCAN_BYTES on, bytes 0-12 dropped, at most
// MAX_KEPT_BYTES kept, NUL-terminated.  A line longer than that is cut
// between two characters, as the conversion pairs them (is_ks_lead): a
// lead byte whose trail lies past the cut is left out with it, so no half
// of a code is drawn.  next_bytes(&data, max) gives the line's bytes from
// its start a run of at most max at a time, 0 at the end.  Returns the
// count kept.
template <typename NextBytes>
static size_t take_kept_line(NextBytes next_bytes) {
    unsigned char* out = reinterpret_cast<unsigned char*>(lookup.line_buffer);
    size_t k = 0;
    const unsigned char* data;
    size_t got;
    bool done = false;
    int64_t left = MAX_LINE_SCAN_BYTES;
    while (!done && left > 0 &&
           (got = next_bytes(&data, left < int64_t(LINE_VIEW_BYTES) ? size_t(left) : LINE_VIEW_BYTES)) > 0) {
        left -= int64_t(got);
        size_t i = 0;
        while (i < got) {
            const unsigned char c = data[i];
            if (ends_line(c)) {
                done = true;
                break;
            }
            if (!is_kept_byte(c)) {
                ++i;
                continue;
            }
            if (k == size_t(MAX_KEPT_BYTES)) {
                // Full with a lead last, and the line goes on: its
                // trail is cut off, so the lead goes too.
                --k;
                done = true;
                break;
            }
            // The kept bytes up to the next byte that is not, as far
            // as the buffer takes them, in one copy.
            const size_t room = size_t(MAX_KEPT_BYTES) - k;
            const size_t run = kept_run(data + i, got - i < room ? got - i : room);
            std::memcpy(out + k, data + i, run);
            k += run;
            i += run;
            if (k == size_t(MAX_KEPT_BYTES) && !ends_on_lead(out, k)) {
                done = true;
                break;
            }
        }
    }
    out[k] = 0;
    return k;
}

// Reads the line at offset into line_buffer through the file calls, as
// take_kept_line takes it.  An offset that is negative or that the file
// cannot be positioned at gives an empty line; one at or past the end
// finds the end at once.  So does one that is no line start (starts_line):
// the index does not fit the text, and what stands there is part of some
// line, never its headword.  Either way nothing of another line is read.
// Returns the count kept.
static size_t read_line_at(int32_t offset) {
    if (offset < 0 || !starts_line(offset) || plat_seek(lookup.text_file, offset) != 0) {
        lookup.line_buffer[0] = 0;
        return 0;
    }
    return take_kept_line(
        [](const unsigned char** data, size_t max) { return plat_read_view(lookup.text_file, data, max); });
}

int32_t count_entries() {
    const int64_t index_size = plat_seek_end(lookup.index_file);
    if (index_size < INDEX_ENTRY_SIZE) return 0;
    int64_t n = index_size / INDEX_ENTRY_SIZE;
    if (n > INT32_MAX) n = INT32_MAX;
    const int32_t offset = entry_offset(int32_t(n - 1));
    const int64_t text_size = plat_seek_end(lookup.text_file);
    if (offset < 0 || text_size < 0 || offset > text_size ||
        text_size - offset > int64_t(END_ENTRY_MAX_BYTES))
        return int32_t(n);
    unsigned char rest[END_ENTRY_MAX_BYTES];
    const size_t want = size_t(text_size - offset);
    if (plat_seek(lookup.text_file, offset) != 0) return int32_t(n);
    const size_t got = plat_read(lookup.text_file, rest, want);
    return is_end_entry(rest, got) ? int32_t(n - 1) : int32_t(n);
}

// A walk over the bytes of a converted line, looking for the separator.
// The separator is found only where it stands as a character of its own:
// a byte from 0x80 up starts a two-byte code (is_wide_lead, the pairing
// the renderer draws), and neither that byte nor the trail after it is
// ever the separator, whatever byte the separator is.  So a headword
// whose Johab code holds the separator's byte (앞 is 0xB47C, and 0x7C is
// "|") stays whole.
struct separator_walk {
    bool trail_next = false;  // the byte before was a lead: this one is its trail
};

// True when b, the next byte of the walk, is the separator; bytes 1-13,
// which count for nothing, are not to be passed.
static bool is_separator(separator_walk& walk, unsigned char b, unsigned char separator) {
    if (walk.trail_next) {
        walk.trail_next = false;
        return false;
    }
    if (is_wide_lead(b)) {
        walk.trail_next = true;
        return false;
    }
    return b == separator;
}

// split_line of the k bytes at s, all of them kept bytes (above 13), at a
// separator of the caller's: the headword is s[0] up to the first
// separator the walk finds (separator_walk) or HEADWORD_MAX_BYTES bytes,
// whichever is first, upper-cased; the definition the bytes after a
// separator that stands before HEADWORD_CUT, else empty.  This is the one
// split rule: split_line_at drops bytes 1-13 and comes here.  Writes only
// the two outputs, both whatever the bytes.
static void split_kept(char* headword_out, char* definition_out, const unsigned char* s, size_t k,
                       unsigned char separator) {
    // The separator is looked for among the bytes the headword can count.
    const size_t reach = k < size_t(HEADWORD_MAX_BYTES) ? k : size_t(HEADWORD_MAX_BYTES);
    size_t head = reach;
    bool separated = false;
    separator_walk walk;
    for (size_t j = 0; j < reach; ++j)
        if (is_separator(walk, s[j], separator)) {
            head = j;
            separated = true;
            break;
        }
    // The headword, folded as upper_ascii folds it: a byte above 0x80 and
    // the byte after it stay as they are.
    for (size_t j = 0; j < head; ++j) {
        const unsigned char b = s[j];
        headword_out[j] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 0x20 : b);
        if (is_folding_lead(b) && j + 1 < head) {
            ++j;
            headword_out[j] = static_cast<char>(s[j]);
        }
    }
    headword_out[head] = 0;
    size_t d = 0;
    if (separated && head < size_t(HEADWORD_CUT)) {
        d = k - head - 1 < size_t(DEFINITION_SIZE - 1) ? k - head - 1 : size_t(DEFINITION_SIZE - 1);
        std::memcpy(definition_out, s + head + 1, d);
    }
    definition_out[d] = 0;
}

// split_line at a separator of the caller's.  headword_out takes the
// bytes before the first separator (at most HEADWORD_SIZE - 1,
// upper-cased), definition_out those after it (at most DEFINITION_SIZE -
// 1); bytes 1-13 count for neither.  Both are rewritten whatever the
// line, so nothing of an earlier line remains.
static void split_line_at(char* headword_out, char* definition_out, const char* line, unsigned char separator) {
    // The line's kept bytes, as many as the two outputs can take from it
    // (a headword, its separator and a whole definition).
    unsigned char kept[HEADWORD_MAX_BYTES + 1 + DEFINITION_SIZE];
    size_t k = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p != 0 && k < sizeof kept; ++p)
        if (is_kept_byte(*p)) kept[k++] = *p;
    split_kept(headword_out, definition_out, kept, k, separator);
}

void split_line(char* headword_out, char* definition_out, const char* line) {
    split_line_at(headword_out, definition_out, line, settings.separator);
}

// The end of read_entry for the k kept bytes in line_buffer: converts
// them and splits them into headword and definition.  The bytes are
// counted as they are read, so neither the conversion nor the split looks
// for their end, and the split takes them as kept bytes (none of 1-13: a
// converted byte is 0x31 or above).
static void convert_and_split(size_t k) {
    span_ks_to_johab(lookup.line_buffer, k);
    split_kept(lookup.headword, lookup.definition, reinterpret_cast<const unsigned char*>(lookup.line_buffer), k,
               settings.separator);
}

void read_entry(int32_t n) { convert_and_split(read_line_at(entry_offset(n))); }

void fetch_headword(int32_t n) {
    if (n < 0) {  // no entry has this number; nothing to cache
        read_entry(n);
        return;
    }
    headword_cache_slot& slot = lookup.headword_cache[n % HEADWORD_CACHE_SLOTS];
    if (slot.entry == n) {
        std::memcpy(lookup.headword, slot.headword, HEADWORD_SIZE);
        return;
    }
    read_entry(n);
    slot.entry = n;
    std::memcpy(slot.headword, lookup.headword, HEADWORD_SIZE);
}

// Appends one converted byte to a headword under construction as split_line
// does; true once the headword is complete (the separator, or no room left).
static bool put_headword_byte(char* out, int& i, unsigned char b, separator_walk& walk, unsigned char separator) {
    if (b >= 1 && b <= 13) return false;
    if (is_separator(walk, b, separator)) return true;  // out[i] is already the NUL
    out[i++] = static_cast<char>(b);
    out[i] = 0;
    return headword_full(i);
}

// Makes in out, from the raw bytes of a line, the headword that read_entry
// would leave: bytes 0-12 dropped, CR, the end of the file or
// MAX_LINE_SCAN_BYTES ends the line, KS codes paired over the kept bytes
// and converted, the split at the first separator of the converted bytes
// (separator_walk) or after 79 bytes, then upper-case.  next_bytes(&data) gives the line's bytes a run at a time (0
// at the end of the file) and is asked only for as many as the headword
// takes.  The state lives in locals: out's bytes may alias anything, and
// the loop must not reload its state after every store.
template <typename NextBytes>
static void make_headword(char* out, NextBytes next_bytes) {
    const unsigned char separator = settings.separator;
    out[0] = 0;
    int i = 0;
    separator_walk walk;
    int lead = -1;            // a lead byte waiting for its trail
    bool complete = false;    // the headword needs no more bytes
    bool line_ended = false;  // CR seen
    const unsigned char* data;
    size_t got;
    int64_t left = MAX_LINE_SCAN_BYTES;
    while (!complete && !line_ended && left > 0 && (got = next_bytes(&data)) > 0) {
        if (int64_t(got) > left) got = size_t(left);
        left -= int64_t(got);
        for (size_t k = 0; k < got && !complete; ++k) {
            unsigned char c = data[k];
            if (ends_line(c)) {
                line_ended = true;
                break;
            }
            if (!is_kept_byte(c)) continue;
            if (lead >= 0) {
                unsigned char high = static_cast<unsigned char>(lead);
                ks_to_johab(high, c);
                lead = -1;
                complete = put_headword_byte(out, i, high, walk, separator) ||
                           put_headword_byte(out, i, c, walk, separator);
            } else if (is_ks_lead(c)) {
                lead = c;
            } else {
                complete = put_headword_byte(out, i, c, walk, separator);
            }
        }
    }
    // A lead byte that ends the line stays as it is.
    if (!complete && lead >= 0) put_headword_byte(out, i, static_cast<unsigned char>(lead), walk, separator);
    upper_ascii(out);
}

// The headword of entry n into out through the file calls; line_buffer and
// definition are left as they are.
static void read_headword(int32_t n, char* out) {
    const int32_t offset = entry_offset(n);
    if (offset < 0 || !starts_line(offset) || plat_seek(lookup.text_file, offset) != 0) {
        out[0] = 0;
        return;
    }
    make_headword(out, [](const unsigned char** data) {
        return plat_read_view(lookup.text_file, data, HEADWORD_VIEW_BYTES);
    });
}

// Both dictionary files as bytes in memory (plat_file_bytes), when they are.
struct file_bytes {
    const unsigned char* index;
    int64_t index_size;
    const unsigned char* text;
    int64_t text_size;
};

// The line offset of entry n (n >= 0) from the index bytes, or -1 as
// entry_offset gives it when the index has no such entry.
static int32_t offset_in(const file_bytes& f, int32_t n) {
    if (int64_t(n) * INDEX_ENTRY_SIZE + INDEX_ENTRY_SIZE > f.index_size) return -1;
    return get_index_offset(f.index + int64_t(n) * INDEX_ENTRY_SIZE);
}

// make_headword of the line from p (end: the end of the file) in one pass,
// for the lines nearly every dictionary is made of.  Returns false, with
// out not to be trusted, for a line that starts less than HEADWORD_SIZE
// bytes before the end, and at the first byte it does not take: a byte
// 0-12, 0x80 or 0xFF, a lead byte whose trail is 13 or below.
// For the bytes it takes the result is make_headword's, because:
// - every byte is kept, so the kept bytes are the bytes, and each is
//   one byte of the headword (nothing dropped, nothing split over two);
// - the pairs of the conversion (a byte 0x81-0xFE and the next) are the
//   pairs upper_ascii steps over (a byte above 0x80 and the next): a
//   converted lead is a Johab lead (above 0x80, as the conversion tests
//   check for every code of both tables) and an unconverted one
//   stays 0x81-0xFE, so both walks pair the same bytes, upper_ascii folds
//   exactly the bytes below 0x80 that stand alone, and it can fold each
//   one as it is stored;
// - the separator walk pairs the same bytes too (a converted byte from
//   0x80 up and the next), so a byte below 0x80 is the separator exactly
//   when it equals it, and neither byte of a code ever is;
// - each byte taken is one byte of the headword, so its count is also
//   the count of bytes read: the walk reads at most HEADWORD_SIZE bytes,
//   and a code that starts at byte 78 keeps its lead only, as
//   put_headword_byte, which tests the 79-byte limit after each byte,
//   keeps it.
static bool plain_headword(const unsigned char* p, const unsigned char* end, char* out) {
    // So that no byte the walk reads can lie past the end: the last line
    // or two of the text go the general way.
    if (end - p < HEADWORD_SIZE) return false;
    const unsigned char separator = settings.separator;
    int i = 0;
    while (i < HEADWORD_MAX_BYTES) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (c <= 13) {  // CR ends the line; the others are not taken
                out[i] = 0;
                return c == 13;
            }
            if (c == separator) break;
            out[i++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
            continue;
        }
        const unsigned char trail = p[i + 1];
        // Only leads 0x81-0xFE (0x80 and 0xFF as one test) with a kept trail.
        if (unsigned(c) - 0x81u > 0xFEu - 0x81u || trail <= 13) return false;
        // A lead at byte 78 takes its trail into out[79], where the NUL
        // below cuts it off as the limit does.
        const unsigned char* code = johab_code_of(c, trail);
        std::memcpy(out + i, code ? code : p + i, 2);
        i += 2;
    }
    if (i > HEADWORD_MAX_BYTES) i = HEADWORD_MAX_BYTES;
    out[i] = 0;
    return true;
}

// read_headword from the bytes in memory: the same headword, as long as the
// files stay whole (plat_file_bytes_intact), which the caller asks once
// its reads are done.  Returns false when a read of them already found a
// file shorter than it was: out is then not to be trusted.  The bytes go
// to make_headword a view at a time, so that a file cut short under the
// read is noticed before the zeros past its end are all walked;
// plain_headword reads at most HEADWORD_SIZE bytes.
static bool headword_in(const file_bytes& f, int32_t n, char* out) {
    const int32_t offset = offset_in(f, n);
    // An offset that is no line start of this text: an empty line.
    if (!starts_line_in(f.text, f.text_size, offset)) {
        out[0] = 0;
        return true;
    }
    if (offset < f.text_size && plain_headword(f.text + offset, f.text + f.text_size, out))
        return true;
    int64_t at = offset;
    bool whole = true;
    make_headword(out, [&](const unsigned char** data) -> size_t {
        if (offset < 0 || at >= f.text_size) return 0;
        if (at > offset && !plat_file_bytes_intact(lookup.text_file)) {
            whole = false;
            return 0;
        }
        const int64_t left = f.text_size - at;
        const size_t got = left < int64_t(HEADWORD_VIEW_BYTES) ? size_t(left) : HEADWORD_VIEW_BYTES;
        *data = f.text + at;
        at += int64_t(got);
        return got;
    });
    return whole;
}

// The line of read_entry from the bytes in memory: the same kept bytes in
// line_buffer, not yet converted, as long as the files stay whole
// (plat_file_bytes_intact), which the caller asks once its reads are
// done.  The line is taken a view at a time, and a file found cut short
// before the next view ends the line there: the caller then takes none of
// it.  Returns the count kept.
static size_t read_line_in(const file_bytes& f, int32_t n) {
    const int32_t offset = offset_in(f, n);
    size_t k = 0;
    if (starts_line_in(f.text, f.text_size, offset)) {
        int64_t at = offset;
        k = take_kept_line([&](const unsigned char** data, size_t max) -> size_t {
            if (at >= f.text_size) return 0;
            if (at > offset && !plat_file_bytes_intact(lookup.text_file)) return 0;
            const int64_t left = f.text_size - at;
            const size_t got = left < int64_t(max) ? size_t(left) : max;
            *data = f.text + at;
            at += int64_t(got);
            return got;
        });
    } else {
        lookup.line_buffer[0] = 0;
    }
    return k;
}

// The end of read_entry for the k kept bytes in line_buffer, for an entry
// whose headword is known already: known is split_kept's headword of
// these very bytes (the cache slot of the entry the search probed last,
// which holds its headword as read_entry leaves it).  Converts the bytes,
// copies known into headword and takes the definition from where the
// headword ends, so that line_buffer, headword and definition are those
// convert_and_split leaves, without looking for the separator again or
// folding the headword again.  None of the headword's bytes is 0 (kept
// bytes are above 13, converted ones 0x31 and above), so its length is
// where split_kept ended it: at a separator when that is before both the
// end of the bytes and HEADWORD_CUT, else with no definition.
static void convert_and_split_known(size_t k, const char* known) {
    span_ks_to_johab(lookup.line_buffer, k);
    const size_t head = std::strlen(known);
    std::memcpy(lookup.headword, known, head + 1);
    size_t d = 0;
    if (head < k && head < size_t(HEADWORD_CUT)) {
        d = k - head - 1 < size_t(DEFINITION_SIZE - 1) ? k - head - 1 : size_t(DEFINITION_SIZE - 1);
        std::memcpy(lookup.definition, lookup.line_buffer + head + 1, d);
    }
    lookup.definition[d] = 0;
}

// The probe of the range lo..hi (lo <= hi + 1, both non-negative), as
// find_entry bisects: (lo + hi) / 2 without the overflow of lo + hi near
// INT32_MAX.
static int32_t probe_of(int32_t lo, int32_t hi) { return lo + int32_t(uint32_t(hi - lo) >> 1); }

// The cache slot of entry n (n >= 0), as fetch_headword takes it.
static headword_cache_slot& slot_of(int32_t n) { return lookup.headword_cache[uint32_t(n) % HEADWORD_CACHE_SLOTS]; }

// read_ahead for one range lo..hi that the search may go on with: the line
// of its probe and the index entries of the probes of its two halves.  The
// cache is not looked into: a line it holds is asked for all the same,
// which costs less than the look and the branch it would take.
__attribute__((always_inline)) static inline void read_ahead_range(const file_bytes& f, int32_t lo, int32_t hi) {
    if (lo > hi) return;
    const int32_t next = probe_of(lo, hi);
    const int32_t offset = offset_in(f, next);
    if (offset >= 0 && offset < f.text_size) __builtin_prefetch(f.text + offset);
    if (lo < next) {
        const int64_t at = int64_t(probe_of(lo, next - 1)) * INDEX_ENTRY_SIZE;
        if (at < f.index_size) __builtin_prefetch(f.index + at);
    }
    if (next < hi) {
        const int64_t at = int64_t(probe_of(next + 1, hi)) * INDEX_ENTRY_SIZE;
        if (at < f.index_size) __builtin_prefetch(f.index + at);
    }
}

// A hint to the memory system while the search compares at mid: the lines
// of the two probes that can follow and the
// index entries of the four after them, so that their loads overlap this
// comparison instead of following it.  Reads only index entries inside
// the index, and changes nothing.  Always inlined: a compiler takes a
// function that only prefetches for one without effect and drops its calls.
__attribute__((always_inline)) static inline void read_ahead(const file_bytes& f, int32_t lo, int32_t mid, int32_t hi) {
    read_ahead_range(f, lo, mid - 1);
    read_ahead_range(f, mid + 1, hi);
}

// A range of entries this small, once the search reaches it, is asked for
// whole: its index entries lie in a cache line or two, and its lines,
// which follow each other in the text, in a few more; the probes left in
// it (four at most) then find them on their way instead of waiting for
// each in turn.
const int32_t NEAR_RANGE_ENTRIES = 16;
// The most text bytes such a range is asked for: sixteen lines of a real
// dictionary and more; an index whose offsets do not follow the text's
// lines asks for no more than this.
const int64_t NEAR_RANGE_BYTES = 2048;

// read_ahead for the whole of a range lo..hi of at most NEAR_RANGE_ENTRIES
// (0 <= lo <= hi): the index entries of it and the text from the line of
// lo up to that of hi.  Reads the index entries of lo and hi, when they
// lie inside the index; changes nothing.
__attribute__((always_inline)) static inline void read_ahead_near(const file_bytes& f, int32_t lo, int32_t hi) {
    const int32_t first = offset_in(f, lo), last = offset_in(f, hi);
    if (first < 0 || last < first || first >= f.text_size) return;
    const int64_t end = last - first > NEAR_RANGE_BYTES ? first + NEAR_RANGE_BYTES : last;
    for (int64_t at = first; at <= end && at < f.text_size; at += 64) __builtin_prefetch(f.text + at);
}

// True when only spaces stand from p to the NUL.
static bool only_spaces(const unsigned char* p) {
    while (*p == ' ') ++p;
    return *p == 0;
}

// compare_keys of word with headword as trim_spaces would leave it, without
// changing headword: its leading spaces are stepped over, and a space
// from which only spaces follow is its end.
static int compare_trimmed(const char* word, const char* headword) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(word);
    const unsigned char* h = reinterpret_cast<const unsigned char*>(headword);
    while (*h == ' ') ++h;
    for (;; ++a, ++h) {
        unsigned c = *h;
        if (c == ' ' && only_spaces(h)) c = 0;
        if (*a != c || c == 0) return int(*a) - int(c);
    }
}

int compare_keys(const char* word, const char* headword) {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(word);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(headword);
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return int(*a) - int(*b);
}

// The probes of a search that find their places made, from the first on:
// each is a comparison with a headword at hand (top_probe_headwords), its
// cache slot filled from there as a miss fills it, and current_entry set
// to it.  Moves lo, hi and place as the bisection does.  Returns true once
// the search has ended there, with *result 0 (found) or -1 (the last probe
// is the nearest); false at the first probe whose place is not made or
// lies below the places, of which nothing is done yet.  Reads no file; the
// read-ahead of the places' last two levels asks for the probes below them.
static bool probe_kept_places(const char* word, const file_bytes& f, int32_t& lo, int32_t& hi, uint32_t& place,
                              int16_t* result) {
    while (place < uint32_t(TOP_PROBE_PLACES)) {
        const int32_t mid = probe_of(lo, hi);
        if (lookup.top_probe_entries[place] != mid) return false;
        lookup.current_entry = mid;
        // No read-ahead when both probes that can follow are made, in places
        // above others: their lines and index entries are not read.
        if (4 * place + 3 >= uint32_t(TOP_PROBE_PLACES) || lookup.top_probe_entries[2 * place] < 0 ||
            lookup.top_probe_entries[2 * place + 1] < 0)
            read_ahead(f, lo, mid, hi);
        const char* head = lookup.top_probe_headwords[place];
        headword_cache_slot& slot = slot_of(mid);
        if (slot.entry != mid) {
            slot.entry = mid;
            std::memcpy(slot.headword, head, HEADWORD_SIZE);
        }
        const int c = compare_trimmed(word, head);
        if (c == 0) {
            *result = 0;
            return true;
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        if (lo > hi) {
            *result = -1;
            return true;
        }
        place = 2 * place + (c > 0);
    }
    return false;
}

// The most probes one bisection makes: one for each halving of at most
// INT32_MAX entries.
const int MAX_PROBES = 31;

// The bisection of find_entry for word (upper-cased) over the entries, its
// probes through the cache as fetch_headword takes it, but a miss makes
// only the headword: from the bytes in memory when f is given, else
// through the file calls.  Sets current_entry at every probe and *result
// to 0 (found) or -1 (the last probe is the nearest), then reads that
// entry (read_entry), from the same bytes as the probes.  The bytes in
// memory are vouched for once, at the end, not at every probe: when a
// file turned out shorter under the search (plat_file_bytes_intact),
// every headword this search took from them is forgotten and it returns
// false, to be made again through the file calls, which read the files as
// they are now; what it read into the buffers is then not to be trusted.
// Otherwise returns true.  With f the probes of the first levels are
// taken from their places once made there (top_probe_entries), first in a
// loop of their own (probe_kept_places), and made there when not; the
// cache slots are filled from there just as a miss fills them, so the
// slots end as they would without.  The places are emptied first when
// they were made under another count of entries or separator, and after
// a search whose bytes were not whole, if it made a place from them.
static bool bisect(const char* word, const file_bytes* f, int16_t* result) {
    int32_t taken[MAX_PROBES];  // the probes whose headwords came from f
    int taken_count = 0;
    bool whole = true;
    int32_t lo = 0, hi = lookup.entry_count - 1;
    bool near = false;      // read_ahead_near done
    uint32_t place = 1;     // mid's place in the bisection (top_probe_entries)
    bool made_top = false;  // a place made from f
    if (f && (lookup.top_probes_count != lookup.entry_count || lookup.top_probes_separator != settings.separator)) {
        forget_top_probes();
        lookup.top_probes_count = lookup.entry_count;
        lookup.top_probes_separator = settings.separator;
    }
    // A place is made only by a search that passed its place's parent,
    // making it too, and all are forgotten together: below a place that
    // is not made none is.  So once probe_kept_places stops, every place
    // the search reaches is one to make, and every probe reads ahead.
    const bool ended = f && probe_kept_places(word, *f, lo, hi, place, result);
    while (!ended) {
        const int32_t mid = probe_of(lo, hi);
        lookup.current_entry = mid;
        // Once the near range is asked for, all the search can go on with
        // is.
        if (f && !near) {
            if (hi - lo < NEAR_RANGE_ENTRIES) {
                read_ahead_near(*f, lo, hi);
                near = true;
            } else {
                read_ahead(*f, lo, mid, hi);
            }
        }
        headword_cache_slot& slot = slot_of(mid);
        if (slot.entry != mid) {
            if (f) {
                taken[taken_count++] = mid;
                whole = headword_in(*f, mid, slot.headword);
            } else {
                read_headword(mid, slot.headword);
            }
            slot.entry = mid;
            if (!whole) break;
        }
        // A place of the first levels reached here is not made (see above).
        if (f && place < uint32_t(TOP_PROBE_PLACES)) {
            lookup.top_probe_entries[place] = mid;
            std::memcpy(lookup.top_probe_headwords[place], slot.headword, HEADWORD_SIZE);
            made_top = true;
        }
        const int c = compare_trimmed(word, slot.headword);
        if (c == 0) {
            *result = 0;
            break;
        }
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        if (lo > hi) {
            *result = -1;
            break;
        }
        if (place < uint32_t(TOP_PROBE_PLACES)) place = 2 * place + (c > 0);
    }
    if (!f) {
        read_entry(lookup.current_entry);
        return true;
    }
    // The entry left is the last one probed, whose cache slot holds its
    // headword now.
    if (whole) convert_and_split_known(read_line_in(*f, lookup.current_entry), slot_of(lookup.current_entry).headword);
    if (whole && plat_file_bytes_intact(lookup.text_file) && plat_file_bytes_intact(lookup.index_file)) return true;
    for (int t = 0; t < taken_count; ++t) {
        headword_cache_slot& slot = slot_of(taken[t]);
        slot.entry = -1;
        slot.headword[0] = 0;
    }
    if (made_top) forget_top_probes();
    return false;
}

// Upper-cases word in place.  Leaves current_entry on the entry found or on
// the last one probed, with headword (trimmed) and definition read; with no
// entries it reads nothing and changes nothing but word.  The probes use the
// cache as fetch_headword does, but a miss makes only the headword; the
// probes and the final read take the bytes in memory when the files are
// held there.
int16_t find_entry(char* word) {
    upper_ascii(word);
    follow_file_changes();
    if (lookup.entry_count <= 0) return -1;
    file_bytes f;
    f.index = plat_file_bytes(lookup.index_file, &f.index_size);
    f.text = plat_file_bytes(lookup.text_file, &f.text_size);
    int16_t result = -1;
    if (!f.index || !f.text || !bisect(word, &f, &result)) bisect(word, nullptr, &result);
    trim_spaces(lookup.headword);
    return result;
}

// Removes leading and trailing spaces (0x20 only) in place; an empty string
// and one without such spaces are left as they are.
void trim_spaces(char* text) {
    size_t length = std::strlen(text);
    if (length == 0) return;
    while (length > 1 && text[length - 1] == ' ') text[--length] = 0;
    size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    if (lead > 0) std::memmove(text, text + lead, length - lead + 1);
}

void comparison_key(const char* kept_line, char key[HEADWORD_SIZE], unsigned char separator) {
    char line[LINE_BUFFER_SIZE];
    char definition[DEFINITION_SIZE];
    size_t n = 0;
    while (n < size_t(MAX_KEPT_BYTES) && kept_line[n] != 0) {
        line[n] = kept_line[n];
        ++n;
    }
    line[n] = 0;
    string_ks_to_johab(line);
    split_line_at(key, definition, line, separator);
    trim_spaces(key);
}

void comparison_key(const char* kept_line, char key[HEADWORD_SIZE]) {
    comparison_key(kept_line, key, settings.separator);
}
