/*
 * Checks a dictionary text, and its index when one is given, and gathers the findings as a list of
 * problems. check_dictionary judges the form of the whole text, finds where its physical lines
 * start, then walks the entries that build_index yields. The line starts turn byte offsets into
 * line numbers for the later steps. The entries' offsets are what a given index is compared with,
 * so check_index has to run after check_entries.
 */
#include "kalmprep/check.h"

#include <algorithm>
#include <cstring>

#include "dict/format.h"
#include "dict/lookup.h"
#include "kalmprep/convert.h"
#include "kalmprep/ks_unicode.h"
#include "kalmprep/prepare.h"
#include "kalmprep/text_form.h"

namespace {

// The bytes of a line that the viewer keeps (14-255 before a CR), at
// most MAX_KEPT_BYTES of them; *all counts every byte it would keep
// without that limit.
std::string kept_bytes(const char* p, size_t n, size_t* all) {
    std::string k;
    *all = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)p[i];
        if (ends_line(c)) break;
        if (!is_kept_byte(c)) continue;
        if (k.size() < size_t(MAX_KEPT_BYTES)) k.push_back((char)c);
        // Counting goes on after k is full: a total above k's size is how check_entries knows that
        // the line is too long.
        ++*all;
    }
    return k;
}

// The line (from 1) of a byte offset, given the offsets where lines start.
long line_number(const std::vector<size_t>& line_starts, uint64_t offset) {
    return long(std::upper_bound(line_starts.begin(), line_starts.end(), offset) - line_starts.begin());
}

// Compares the index with the one the text calls for.
void check_index(const std::string& text, const std::string& index, const std::vector<int64_t>& expected,
                 const std::vector<size_t>& line_starts, std::vector<problem>* out) {
    auto line_of = [&](uint64_t offset) { return line_number(line_starts, offset); };
    // The bytes of a broken last entry are reported and then ignored, as the division rounds down:
    // 10 bytes give 2 entries.
    if (index.size() % INDEX_ENTRY_SIZE) out->push_back(index_size(int64_t(index.size())));
    size_t n = index.size() / INDEX_ENTRY_SIZE;
    std::vector<int64_t> actual(n);
    for (size_t k = 0; k < n; ++k)
        actual[k] = get_index_offset(reinterpret_cast<const unsigned char*>(index.data()) + INDEX_ENTRY_SIZE * k);
    // An older index's entry of nothing at the end: the viewer leaves it out.
    if (n > 0 && actual[n - 1] >= 0 && uint64_t(actual[n - 1]) <= text.size() &&
        is_end_entry((const unsigned char*)text.data() + actual[n - 1], text.size() - size_t(actual[n - 1]))) {
        actual.pop_back();
        --n;
    }
    int64_t past = 0, inside = 0;
    problem first_past{}, first_inside{};
    long order_entry = -1;
    for (size_t k = 0; k < n; ++k) {
        const int64_t o = actual[k];
        // An offset equal to the text's size is already past the end. Each kind of wrong offset
        // keeps its first entry and a count, so a wholly wrong index gives one problem of a kind,
        // not thousands.
        if (o < 0 || uint64_t(o) >= text.size()) {
            if (past++ == 0) first_past = index_past_end(0, int64_t(k), o);
        } else if (!std::binary_search(expected.begin(), expected.end(), o)) {
            if (inside++ == 0) first_inside = index_not_line_start(line_of(uint64_t(o)), 0, int64_t(k), o);
        }
        // An equal offset breaks the order too: 0, 40, 40 sets order_entry to 2, counted from 0.
        if (k > 0 && o <= actual[k - 1] && order_entry < 0) order_entry = long(k);
    }
    if (past) {
        // The count is known only after the loop and replaces the 0 the problem was made with.
        first_past.a = past;
        out->push_back(first_past);
    }
    if (inside) {
        first_inside.a = inside;
        out->push_back(first_inside);
    }
    // The search below needs ascending offsets, which the index being checked may not have.
    std::vector<int64_t> sorted = actual;
    std::sort(sorted.begin(), sorted.end());
    int64_t missing = 0;
    long first_missing = 0;
    const size_t lines = expected.size();
    for (size_t k = 0; k < lines; ++k)
        if (const int64_t e = expected[k]; !std::binary_search(sorted.begin(), sorted.end(), e) && missing++ == 0) first_missing = line_of(uint64_t(e));
    if (missing) out->push_back(index_missing_line(first_missing, missing));
    // A stray offset can break the order by itself and is reported already, so order is judged
    // only when there is none.
    if (order_entry >= 0 && !past && !inside) out->push_back(index_order(order_entry));
}

}  // namespace

bool check_result::searchable() const {
    // One fatal problem is enough; an empty list gives true.
    for (const problem& p : problems)
        if (p.fatal) return false;
    return true;
}

namespace {

// What plainly foreign form the text has.
foreign_form form_of(const std::string& text) {
    foreign_form f;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const text_form form = detect_text_form(bytes, text.size());
    f.utf16 = form == FORM_UTF16LE || form == FORM_UTF16BE;
    f.utf32 = form == FORM_UTF32;
    f.binary = form == FORM_BINARY;
    f.utf8_bom = form == FORM_UTF8_BOM;
    const encoding_tally tally = tally_lines(bytes, text.size());
    // A tie leaves utf8 unset.
    f.utf8 = tally.valid_utf8 > tally.valid_ks;
    return f;
}

// The starts of the text's physical lines, for line numbers; notes the
// first line that ends with LF alone, and whether all do.
std::vector<size_t> physical_lines(const std::string& text, check_result* out) {
    std::vector<size_t> line_starts{0};
    long lf_ends = 0, crlf = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            if (i == 0 || text[i - 1] != '\r') {
                if (lf_ends++ == 0) out->problems.push_back(lf_alone(long(line_starts.size())));
            } else {
                ++crlf;
            }
            line_starts.push_back(i + 1);
        } else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            // In a CR LF pair the LF adds the start, so the pair counts as one break.
            line_starts.push_back(i + 1);
        }
    }
    // A single CR LF clears this; a CR alone does not.
    out->foreign.lf_only = lf_ends > 0 && crlf == 0;
    return line_starts;
}

// Each entry as the viewer reads it: its kept bytes, where it splits, its
// key against the one before.  Fills offsets with the entries' offsets.
void check_entries(const std::string& text, unsigned char separator, const std::vector<size_t>& line_starts,
                   std::vector<int64_t>* offsets_out, check_result* out) {
    check_result& result = *out;
    auto line_of = [&](size_t offset) { return line_number(line_starts, offset); };
    const std::string built = build_index(text);
    const size_t n = built.size() / INDEX_ENTRY_SIZE;
    std::vector<int64_t>& offsets = *offsets_out;
    offsets.assign(n, 0);
    std::string previous_key;
    long previous_line = 0;
    bool order_reported = false;
    // The run of entries with the key before this one: its first line,
    // the second, and how many.
    long run_first = 0, run_second = 0;
    int64_t run_length = 0;
    auto end_run = [&]() {
        if (run_length > 1) result.problems.push_back(duplicate_headword(run_first, run_length - 1, run_second));
        run_length = 0;
    };
    for (size_t k = 0; k < n; ++k) {
        const size_t offset = size_t(uint32_t(get_index_offset((const unsigned char*)built.data() + 4 * k)));
        offsets[k] = int64_t(offset);
        const long line = line_of(offset);
        // An older index's entry of nothing at the end: no entry.
        if (k + 1 == n && offset <= text.size() &&
            is_end_entry((const unsigned char*)text.data() + offset, text.size() - offset))
            break;
        size_t all = 0;
        const std::string kept = kept_bytes(text.data() + offset, text.size() - offset, &all);
        ++result.entries;
        if (all > kept.size()) result.problems.push_back(found_in_text(long_line(line, int64_t(all))));
        int64_t column = 0;
        // A two-byte code advances the column once: after one letter and one such code, a bad byte
        // is at column 3. Only the first bad byte of an entry is reported.
        for (size_t i = 0; i < kept.size(); ++i) {
            ++column;
            const unsigned char c = (unsigned char)kept[i];
            if (c < 0x80) continue;
            if (i + 1 < kept.size() && is_ks_byte(c) && is_ks_byte((unsigned char)kept[i + 1])) {
                ++i;
                continue;
            }
            result.problems.push_back(found_in_text(invalid_code(PROBLEM_NOT_KS, line, c, column)));
            break;
        }
        const size_t sep = kept.find((char)separator);
        if (sep == std::string::npos)
            result.problems.push_back(found_in_text(no_separator(line)));
        else if (sep >= size_t(HEADWORD_CUT))
            result.problems.push_back(found_in_text(long_headword(line, int64_t(sep))));
        char key[HEADWORD_SIZE];
        comparison_key(kept.c_str(), key, separator);
        // The first entry has no predecessor; 1 sends it to the branch that starts a run.
        const int c = k > 0 ? compare_keys(previous_key.c_str(), key) : 1;
        // Above 0, the previous key sorts after this one. Only the first such place is reported.
        if (k > 0 && c > 0 && !order_reported) {
            result.problems.push_back(out_of_order(line, previous_line));
            order_reported = true;
        }
        if (k > 0 && c == 0) {
            if (run_length++ == 1) run_second = line;
        } else {
            end_run();
            run_first = line;
            run_length = 1;
        }
        previous_key = key;
        previous_line = line;
    }
    // No later key closes the last run, so it is reported here.
    end_run();
}

}  // namespace

check_result check_dictionary(const std::string& text, unsigned char separator, const std::string* index) {
    check_result result;
    result.foreign = form_of(text);
    const std::vector<size_t> line_starts = physical_lines(text, &result);
    std::vector<int64_t> offsets;
    check_entries(text, separator, line_starts, &offsets, &result);
    // Line-break problems were all added before entry problems, so sorting brings those of one
    // line together; stable keeps their order within it. Index problems are added afterwards and
    // stay at the end.
    std::stable_sort(result.problems.begin(), result.problems.end(),
                     [](const problem& a, const problem& b) { return a.line < b.line; });
    if (index) check_index(text, *index, offsets, line_starts, &result.problems);
    return result;
}
