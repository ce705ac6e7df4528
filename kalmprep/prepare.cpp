// The whole preparation of a word list: its form (byte-order mark, UTF-16),
// the chunks converted in parallel, the choice of encoding, the size
// limit of the index, the sort and the duplicate headwords.
#include "kalmprep/prepare.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "dict/format.h"
#include "kalmprep/convert.h"
#include "kalmprep/parallel.h"
#include "kalmprep/record_sort.h"
#include "kalmprep/text_form.h"

namespace {

// Input below this size is converted by one thread: starting more costs
// more than it saves.  From here on the workers (started once, kept for
// the run) pay even on a busy machine, where a worker that wakes late
// finds the work done by the others.
const size_t PARALLEL_FROM_BYTES = 256 << 10;
// Chunk sizes: enough chunks for every thread to stay busy, big enough to
// keep the per-chunk cost small, and small enough that a chunk's offsets
// and the text of the chunks being read at once stay small.  Small
// chunks also let the thread that asked take most of a small list's
// work when the others are slow to start.
const size_t MIN_CHUNK_BYTES = 64 << 10;
const size_t MAX_CHUNK_BYTES = 64 << 20;
const int CHUNKS_PER_THREAD = 8;
// The first guess of the encoding reads this much of the input at most,
// and stops at this many lines with non-ASCII bytes: enough to tell the
// encoding of a list written in one.  It only picks the encoding the
// chunks are read in first: what decides is the tally of every line,
// and a wrong guess costs one more conversion, never another result.
const size_t GUESS_BYTES = 1 << 20;
const int64_t GUESS_LINES = 1000;
// Most threads worth starting: beyond this the memory bus is the limit.
const int MAX_THREADS = 16;

std::vector<chunk_job> cut_chunks(const unsigned char* data, size_t n, size_t target) {
    std::vector<chunk_job> chunks;
    for (size_t pos = 0; pos < n;) {
        size_t end = n;
        if (n - pos > target) {
            const void* nl = std::memchr(data + pos + target, '\n', n - pos - target);
            end = nl ? size_t(static_cast<const unsigned char*>(nl) - data) + 1 : n;
        }
        chunk_job c;
        c.begin = data + pos;
        c.size = end - pos;
        chunks.push_back(std::move(c));
        pos = end;
    }
    return chunks;
}

// Gives the pages wholly inside [p, p + n) back to the system; a file
// mapping reads them again from the file when they are touched.
void release_pages(const unsigned char* p, size_t n) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t a = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t b = (uintptr_t(p) + n) & ~(page - 1);
    if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

typedef void chunk_step(chunk_job*, const read_rules&, const prepare_options&);

// Runs step (convert_chunk or measure_chunk) on every chunk.
void convert_all(std::vector<chunk_job>& chunks, chunk_step* step, const read_rules& rules, const prepare_options& o,
                 int threads, size_t total) {
    std::mutex progress_lock;
    std::atomic<size_t> done{0};
    run_parallel(threads, chunks.size(), [&](size_t i) {
        step(&chunks[i], rules, o);
        if (o.release_input) release_pages(chunks[i].begin, chunks[i].size);
        const size_t d = done += chunks[i].size;
        if (o.progress) {
            std::lock_guard<std::mutex> hold(progress_lock);
            o.progress(d, total);
        }
    });
}

encoding_tally sum_tally(const std::vector<chunk_job>& chunks) {
    encoding_tally t;
    for (const chunk_job& c : chunks) {
        t.non_ascii += c.tally.non_ascii;
        t.valid_utf8 += c.tally.valid_utf8;
        t.valid_ks += c.tally.valid_ks;
    }
    return t;
}

std::string full_key(const prepared_dictionary& d, const sort_record& r, unsigned char separator) {
    const char* line = line_at(d, r.offset, nullptr);
    const void* cr = std::memchr(line, '\r', KEY_SOURCE_BYTES + 1);
    const size_t n = cr ? size_t(static_cast<const char*>(cr) - line) : KEY_SOURCE_BYTES;
    char key[HEADWORD_SIZE];
    written_line_key(line, n, key, separator);
    return key;
}

// The note for a run of entries with one headword, records [i, j) of
// order in input order: on its first line, naming the next.
problem duplicates(const std::vector<sort_record>& order, size_t i, size_t j) {
    return duplicate_headword(long(order[i].line), int64_t(j - i - 1), long(order[i + 1].line));
}

// Puts the records of each run of equal prefixes in the order of their
// whole keys (they are in line order already) and notes each group of
// entries with one headword once.
void order_ties(prepared_dictionary& d, int threads, unsigned char separator) {
    std::vector<sort_record>& order = d.order;
    const size_t n = order.size();
    // Segments that start at the start of a run of equal prefixes.
    const size_t segments = std::max<size_t>(1, std::min<size_t>(size_t(threads) * 4, n / 4096 + 1));
    std::vector<size_t> starts{0};
    for (size_t s = 1; s < segments; ++s) {
        size_t at = std::max(starts.back(), n * s / segments);
        while (at > 0 && at < n && order[at].prefix == order[at - 1].prefix) ++at;
        if (at < n && at > starts.back()) starts.push_back(at);
    }
    starts.push_back(n);
    std::vector<std::vector<problem>> found(starts.size() - 1);
    run_parallel(threads, starts.size() - 1, [&](size_t s) {
        std::vector<std::pair<std::string, sort_record>> keyed;
        for (size_t i = starts[s]; i < starts[s + 1];) {
            size_t j = i + 1;
            while (j < starts[s + 1] && order[j].prefix == order[i].prefix) ++j;
            if (j - i > 1) {
                if ((order[i].prefix & 0xFF) == 0) {
                    // Keys shorter than 8 bytes: all the same.
                    found[s].push_back(duplicates(order, i, j));
                } else {
                    keyed.clear();
                    for (size_t k = i; k < j; ++k) keyed.push_back({full_key(d, order[k], separator), order[k]});
                    std::stable_sort(keyed.begin(), keyed.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    for (size_t k = i; k < j; ++k) order[k] = keyed[k - i].second;
                    for (size_t k = i; k < j;) {
                        size_t e = k + 1;
                        while (e < j && keyed[e - i].first == keyed[k - i].first) ++e;
                        if (e - k > 1) found[s].push_back(duplicates(order, k, e));
                        k = e;
                    }
                }
            }
            i = j;
        }
    });
    for (auto& f : found) d.problems.insert(d.problems.end(), f.begin(), f.end());
}

// Whether the list plainly uses another separator: no line that reached
// the split holds a TAB or the separator, and more than half of them hold
// one of OTHER_SEPARATORS.  Then d's status is REFUSED_OTHER_SEPARATOR,
// unless the separator was asked for: then the list is only noted.
bool look_for_other_separator(const std::vector<chunk_job>& chunks, const prepare_options& o,
                              prepared_dictionary* d) {
    int64_t tried = 0, found = 0, holding[OTHER_SEPARATOR_COUNT] = {};
    for (const chunk_job& c : chunks) {
        tried += c.split_tried;
        found += c.split_found;
        for (int k = 0; k < OTHER_SEPARATOR_COUNT; ++k) holding[k] += c.holding_other[k];
    }
    if (tried == 0 || found > 0) return false;
    const int most = int(std::max_element(holding, holding + OTHER_SEPARATOR_COUNT) - holding);
    if (2 * holding[most] <= tried) return false;
    d->other_separator = other_separator(o.separator, (unsigned char)OTHER_SEPARATORS[most], holding[most], tried);
    if (o.separator_asked) {
        d->problems.push_back(d->other_separator);
        return false;
    }
    d->status = REFUSED_OTHER_SEPARATOR;
    return true;
}

// Lines of the chunks, counted in parallel.
int64_t count_lines(const std::vector<chunk_job>& chunks, int threads) {
    std::vector<int64_t> counts(chunks.size());
    run_parallel(threads, chunks.size(), [&](size_t i) {
        int64_t k = 0;
        const unsigned char* p = chunks[i].begin;
        const unsigned char* e = p + chunks[i].size;
        while ((p = static_cast<const unsigned char*>(std::memchr(p, '\n', size_t(e - p))))) {
            ++k;
            ++p;
        }
        counts[i] = k;
    });
    int64_t total = 0;
    for (int64_t c : counts) total += c;
    return total;
}

// Step 1, for a text that might reach the limit of the index: measures
// it (settling the encoding on the way), so that one too big is refused
// without being held in memory.  False when it is too big (d says so);
// else rules hold the encoding to convert with.
bool measure_first(std::vector<chunk_job>& chunks, read_rules* rules, const prepare_options& o, int threads,
                   size_t n, prepared_dictionary* d) {
    read_rules measure = *rules;
    for (int round = 0; round < 2; ++round) {
        convert_all(chunks, measure_chunk, measure, o, threads, n);
        if (!rules->tally) break;  // the encoding was given
        const input_encoding e = encoding_of(sum_tally(chunks), &d->reason);
        if (e == measure.encoding) break;
        measure.encoding = e;
    }
    uint64_t size = 0;
    for (const chunk_job& c : chunks) size += c.out_size;
    rules->encoding = measure.encoding;
    rules->tally = false;
    d->tally = sum_tally(chunks);
    if (size < uint64_t(MAX_TEXT_FILE_SIZE)) return true;
    d->status = REFUSED_TOO_BIG;
    d->text_size = size;
    d->encoding = rules->encoding;
    return false;
}

// Step 2: converts and keeps every chunk, again in the encoding that more
// of its lines are valid in when the first guess was another.
void convert_and_settle(std::vector<chunk_job>& chunks, read_rules* rules, const prepare_options& o, int threads,
                        size_t n, prepared_dictionary* d) {
    convert_all(chunks, convert_chunk, *rules, o, threads, n);
    if (rules->tally) {
        d->tally = sum_tally(chunks);
        const input_encoding e = encoding_of(d->tally, &d->reason);
        if (e != rules->encoding) {
            for (chunk_job& c : chunks) free_chunk(&c);
            rules->encoding = e;
            rules->tally = false;
            convert_all(chunks, convert_chunk, *rules, o, threads, n);
        }
    }
    d->encoding = rules->encoding;
}

// Step 3: the chunks' text, records and problems moved into d, with line
// numbers and offsets of the whole file, the records sorted and the ties
// ordered.  False when the text or the lines exceed what the index counts
// (d says so).
bool gather_chunks(std::vector<chunk_job>& chunks, const prepare_options& o, int threads, prepared_dictionary* d) {
    uint64_t base = 0;
    int64_t first_line = 1;
    std::vector<int64_t> line_base(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        chunk_job& c = chunks[i];
        d->pieces.push_back({c.out, c.out_size, base});
        c.out = nullptr;
        base += c.out_size;
        line_base[i] = first_line;
        first_line += c.lines;
        d->entries += c.entries;
        d->left_out += c.left_out;
    }
    d->lines = first_line - 1;
    d->text_size = base;
    if (base >= uint64_t(MAX_TEXT_FILE_SIZE) || d->lines >= int64_t(UINT32_MAX)) {
        d->status = base >= uint64_t(MAX_TEXT_FILE_SIZE) ? REFUSED_TOO_BIG : REFUSED_TOO_MANY_LINES;
        d->release_text();
        return false;
    }
    std::vector<std::vector<sort_record>> runs(chunks.size());
    run_parallel(threads, chunks.size(), [&](size_t i) {
        for (sort_record& r : chunks[i].records) {
            r.line = uint32_t(line_base[i] + r.line);
            r.offset = uint32_t(d->pieces[i].base + r.offset);
        }
        for (problem& p : chunks[i].problems) p.line += long(line_base[i] - 1);
        runs[i].swap(chunks[i].records);
    });
    for (chunk_job& c : chunks) {
        d->problems.insert(d->problems.end(), c.problems.begin(), c.problems.end());
        std::vector<problem>().swap(c.problems);
    }
    d->order = merge_runs(runs, threads);
    order_ties(*d, threads, o.separator);
    std::stable_sort(d->problems.begin(), d->problems.end(),
                     [](const problem& a, const problem& b) { return a.line < b.line; });
    return true;
}

void prepare_lines(const unsigned char* data, size_t n, input_encoding forced, bool from_utf16,
                   const prepare_options& o, prepared_dictionary* d) {
    const int threads = worker_count(o.threads, n);
    size_t target = o.chunk_bytes;
    if (target == 0)
        target = threads == 1 ? MAX_CHUNK_BYTES
                              : std::clamp(n / (size_t(threads) * CHUNKS_PER_THREAD), MIN_CHUNK_BYTES, MAX_CHUNK_BYTES);
    std::vector<chunk_job> chunks = cut_chunks(data, n, target);

    read_rules rules{forced, from_utf16, forced == ENCODING_AUTO};
    if (forced == ENCODING_AUTO)
        rules.encoding = encoding_of(tally_lines(data, std::min(n, GUESS_BYTES), GUESS_LINES), &d->reason);

    // Every line grows by 2 bytes at most (CR LF for LF, a separator added).
    const uint64_t limit = uint64_t(MAX_TEXT_FILE_SIZE);
    if (2 * uint64_t(n) + 3 >= limit && uint64_t(n) + 2 * uint64_t(count_lines(chunks, threads)) + 3 >= limit &&
        !measure_first(chunks, &rules, o, threads, n, d))
        return;
    convert_and_settle(chunks, &rules, o, threads, n, d);
    if (look_for_other_separator(chunks, o, d)) {
        for (chunk_job& c : chunks) free_chunk(&c);
        return;
    }
    gather_chunks(chunks, o, threads, d);
}

}  // namespace

int worker_count(int threads, size_t n) {
    if (threads > 0) return threads;
    if (n < PARALLEL_FROM_BYTES) return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : std::min(int(cores), MAX_THREADS);
}

const char* line_at(const prepared_dictionary& d, uint64_t offset, size_t* len) {
    auto it = std::upper_bound(d.pieces.begin(), d.pieces.end(), offset,
                               [](uint64_t o, const text_piece& p) { return o < p.base; });
    --it;
    const char* line = it->data + (offset - it->base);
    if (len) {
        const size_t room = it->size - size_t(offset - it->base);
        *len = size_t(static_cast<const char*>(std::memchr(line, '\n', room)) - line) + 1;
    }
    return line;
}

prepared_dictionary::~prepared_dictionary() { release_text(); }

void prepared_dictionary::release_text() {
    for (text_piece& p : pieces) std::free(p.data);
    pieces.clear();
    std::vector<sort_record>().swap(order);
}

const char* encoding_name(input_encoding e) {
    switch (e) {
    case ENCODING_EUC_KR: return "EUC-KR";
    case ENCODING_UTF16LE: return "UTF-16LE";
    case ENCODING_UTF16BE: return "UTF-16BE";
    default: return "UTF-8";
    }
}

void prepare_word_list(const unsigned char* input, size_t n, const prepare_options& o, prepared_dictionary* d) {
    d->release_text();
    d->problems.clear();
    d->status = PREPARED;
    d->lines = d->entries = d->left_out = 0;
    d->text_size = 0;
    d->tally = encoding_tally();
    d->other_separator = problem{};

    const text_form form = detect_text_form(input, n);
    input_encoding e = o.encoding;
    d->reason = REASON_FORCED;
    if (e == ENCODING_AUTO) {
        switch (form) {
        case FORM_UTF32: d->status = REFUSED_UTF32; return;
        case FORM_BINARY: d->status = REFUSED_BINARY; return;
        case FORM_UTF16LE:
            e = ENCODING_UTF16LE;
            d->reason = REASON_BOM;
            break;
        case FORM_UTF16BE:
            e = ENCODING_UTF16BE;
            d->reason = REASON_BOM;
            break;
        case FORM_UTF8_BOM:
            e = ENCODING_UTF8;
            d->reason = REASON_BOM;
            break;
        case FORM_PLAIN: break;
        }
    }
    if (e == ENCODING_UTF16LE || e == ENCODING_UTF16BE) {
        const bool le = e == ENCODING_UTF16LE;
        const size_t skip = form == (le ? FORM_UTF16LE : FORM_UTF16BE) ? 2 : 0;
        std::string utf8 = utf16_to_utf8(input + skip, n - skip, le);
        const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
        if (has_cr_line_ends(u, utf8.size())) utf8 = cr_to_lf(u, utf8.size());
        prepare_options own = o;
        own.release_input = false;  // the UTF-8 copy is no file mapping
        prepare_lines(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), ENCODING_UTF8, true, own, d);
        d->encoding = e;
        return;
    }
    const size_t skip = (e != ENCODING_EUC_KR && form == FORM_UTF8_BOM) ? 3 : 0;
    if (has_cr_line_ends(input + skip, n - skip)) {
        const std::string lf = cr_to_lf(input + skip, n - skip);
        prepare_options own = o;
        own.release_input = false;  // the copy is no file mapping
        prepare_lines(reinterpret_cast<const unsigned char*>(lf.data()), lf.size(), e, false, own, d);
        return;
    }
    prepare_lines(input + skip, n - skip, e, false, o, d);
}

prepare_result prepare_dictionary(const std::string& input, const prepare_options& options) {
    prepared_dictionary d;
    prepare_word_list(reinterpret_cast<const unsigned char*>(input.data()), input.size(), options, &d);
    prepare_result r;
    r.status = d.status;
    r.detected = d.encoding;
    r.reason = d.reason;
    r.entries = long(d.entries);
    r.left_out = long(d.left_out);
    r.problems = d.problems;
    if (d.status != PREPARED) return r;
    r.output.resize(d.text_size);
    write_dictionary(
        d, options.threads > 0 ? options.threads : 1,
        [&](uint64_t offset, const char* data, size_t n) {
            std::memcpy(&r.output[offset], data, n);
            return true;
        },
        &r.index);
    return r;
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
    return index;
}
