// Look-up cost on generated dictionaries of several sizes, beside an
// in-memory std::lower_bound over the same keys.
//
//   lookup_bench [-q QUERIES] [ENTRIES ...]     (default: 10000 100000 1000000 10000000)
//
// For each size it writes a dictionary (text and index, sorted by the
// viewer's comparison key) into a work folder under the build directory,
// opens it through the platform's file layer as the viewer does, and
// times find_entry per look-up with the headword cache emptied before
// each look-up ("cold") and left as earlier look-ups filled it ("warm"),
// and, for the record, with the kept headwords of the first levels
// emptied too, as right after the files are opened ("fresh"),
// interleaved with std::lower_bound over the same keys held in memory, in
// the same run.  Prints the medians, their ratio to the in-memory search,
// the probes each side made (both counted), the file system calls and the
// entries read from the files per look-up, and the load of the machine.
// What "cold" leaves warm is in README.md.  Exits 1 when a look-up goes
// wrong.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include "bench/dictionary_lines.h"
#include "bench/machine_load.h"
#include "dict/lookup.h"
#include "dict/settings.h"
#include "platform/platform.h"
#include "tests/support/host_call_counts.h"

#ifndef LOOKUP_BENCH_DIR
#define LOOKUP_BENCH_DIR "."
#endif

namespace {

using bench_clock = std::chrono::steady_clock;

struct entry {
    std::string key;   // the viewer's comparison key (Johab)
    std::string line;  // the KS line, without its CR LF
};

// FNV-1a of a key, to drop duplicate keys without holding a second copy
// of each (a collision only drops one more entry).
uint64_t key_hash(const char* k) {
    uint64_t h = 1469598103934665603u;
    for (; *k; ++k) h = (h ^ (unsigned char)*k) * 1099511628211u;
    return h;
}

std::vector<entry> make_entries(size_t count, std::mt19937& rng) {
    std::vector<entry> entries;
    std::unordered_set<uint64_t> seen;
    entries.reserve(count);
    seen.reserve(count);
    while (entries.size() < count) {
        entry e;
        e.line = random_headword(rng) + "/" + random_definition(rng, entries.size());
        char key[HEADWORD_SIZE];
        comparison_key(e.line.c_str(), key);
        if (key[0] == 0 || !seen.insert(key_hash(key)).second) continue;
        e.key = key;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const entry& a, const entry& b) { return compare_keys(a.key.c_str(), b.key.c_str()) < 0; });
    return entries;
}

bool write_dictionary(const std::vector<entry>& entries, size_t* text_bytes) {
    FILE* text = std::fopen("kalmor/kalmor.txt", "wb");
    FILE* index = std::fopen("kalmor/kalmor.idx", "wb");
    if (!text || !index) return false;
    long long offset = 0;
    for (const entry& e : entries) {
        unsigned char raw[4];
        for (int b = 0; b < 4; ++b) raw[b] = (unsigned char)(offset >> (8 * b));
        std::fwrite(raw, 1, 4, index);
        std::fwrite(e.line.data(), 1, e.line.size(), text);
        std::fwrite("\r\n", 1, 2, text);
        offset += (long long)e.line.size() + 2;
    }
    *text_bytes = (size_t)offset;
    return std::fclose(text) == 0 && std::fclose(index) == 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The entries find_entry reads from the files for one look-up: its probes
// that find their headword neither in the cache nor in the kept places of
// the first levels (top_probe_entries) as they stand (replayed over the
// in-memory keys, the same bisection), and the final read of the entry it
// leaves.
int entries_read(const std::vector<entry>& entries, size_t q, long* probes) {
    int32_t slots[HEADWORD_CACHE_SLOTS];
    for (int s = 0; s < HEADWORD_CACHE_SLOTS; ++s) slots[s] = lookup.headword_cache[s].entry;
    int reads = 1;
    int32_t lo = 0, hi = (int32_t)entries.size() - 1;
    uint32_t place = 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        ++*probes;
        const bool kept = place < uint32_t(TOP_PROBE_PLACES) && lookup.top_probe_entries[place] == mid;
        if (slots[mid % HEADWORD_CACHE_SLOTS] != mid) {
            slots[mid % HEADWORD_CACHE_SLOTS] = mid;
            if (!kept) ++reads;
        }
        const int c = compare_keys(entries[q].key.c_str(), entries[mid].key.c_str());
        if (c == 0) break;
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
        if (place < uint32_t(TOP_PROBE_PLACES)) place = 2 * place + (c > 0);
    }
    return reads;
}

struct pass_result {
    double median_ns;
    double syscalls_per_lookup;
    double misses_per_lookup;  // entries read from the files (entries_read)
    double probes_per_lookup;
    long failures;
};

// How a pass leaves what earlier look-ups kept before each look-up.
enum pass_kind {
    PASS_WARM,   // the cache and the kept first levels as earlier look-ups left them
    PASS_COLD,   // the cache emptied; the kept first levels stay, as in a running viewer
    PASS_FRESH,  // both emptied, as right after the files are opened
};

pass_result run_pass(const std::vector<entry>& entries, const std::vector<size_t>& queries, pass_kind kind) {
    std::vector<double> times;
    times.reserve(queries.size());
    long failures = 0, misses = 0, probes = 0;
    host_call_counts host;  // the file layer's host calls, through its table
    for (size_t q : queries) {
        if (kind != PASS_WARM) init_headword_cache();
        if (kind == PASS_FRESH) forget_top_probes();
        misses += entries_read(entries, q, &probes);
        char word[HEADWORD_SIZE];
        std::memcpy(word, entries[q].key.c_str(), entries[q].key.size() + 1);
        const auto t0 = bench_clock::now();
        const int16_t r = find_entry(word);
        const auto t1 = bench_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        if (r != 0 || lookup.current_entry != (int32_t)q || entries[q].key != lookup.headword) ++failures;
    }
    const long calls = host.total();
    return {median(times), double(calls) / queries.size(), double(misses) / queries.size(),
            double(probes) / queries.size(), failures};
}

// The in-memory reference: std::lower_bound over the keys, its comparisons
// counted into *probes.
double run_in_memory(const std::vector<std::string>& keys, const std::vector<size_t>& queries, long* failures,
                     double* probes_per_lookup) {
    std::vector<double> times;
    times.reserve(queries.size());
    long probes = 0;
    for (size_t q : queries) {
        const std::string& word = keys[q];
        long n = 0;
        const auto t0 = bench_clock::now();
        auto it = std::lower_bound(keys.begin(), keys.end(), word, [&n](const std::string& a, const std::string& b) {
            ++n;
            return compare_keys(a.c_str(), b.c_str()) < 0;
        });
        const auto t1 = bench_clock::now();
        probes += n;
        times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        if (it == keys.end() || size_t(it - keys.begin()) != q) ++*failures;
    }
    *probes_per_lookup = double(probes) / queries.size();
    return median(times);
}

struct size_result {
    size_t count;
    double mem_ns, mem_probes;
    pass_result cold, warm, fresh;
    long failures;
};

// Measures one dictionary size; false when it could not be set up.
bool run_size(size_t count, size_t query_count, size_result* out) {
    std::mt19937 rng(20261222);
    const auto g0 = bench_clock::now();
    std::vector<entry> entries = make_entries(count, rng);
    size_t text_bytes = 0;
    if (!write_dictionary(entries, &text_bytes)) {
        std::fprintf(stderr, "lookup_bench: cannot write the dictionary\n");
        return false;
    }
    const double gen_s = std::chrono::duration<double>(bench_clock::now() - g0).count();
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const entry& e : entries) keys.push_back(e.key);
    // The lines are on disk now; the look-ups need only the keys.
    for (entry& e : entries) std::string().swap(e.line);

    reset_lookup();
    reset_settings();
    // As the viewer opens them, so that each look-up's check of the files
    // (a stat of each) is counted.
    if (open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx") != DICTIONARY_OPEN) {
        std::fprintf(stderr, "lookup_bench: cannot open the dictionary\n");
        return false;
    }

    std::vector<size_t> queries(query_count);
    for (size_t& q : queries) q = rng() % count;

    // One untimed pass maps the pages of both files and fills the cache,
    // so that neither measured pass pays for the first touch of a page.
    run_pass(entries, queries, PASS_WARM);
    long memory_failures = 0;
    double mem_probes = 0;
    run_in_memory(keys, queries, &memory_failures, &mem_probes);

    // Interleave the four measurements and keep the best median of each,
    // so that a burst of other work on the machine does not skew one side.
    double mem = 1e300;
    pass_result cold{1e300, 0, 0, 0, 0}, warm{1e300, 0, 0, 0, 0}, fresh{1e300, 0, 0, 0, 0};
    long failures = 0;
    for (int round = 0; round < 5; ++round) {
        mem = std::min(mem, run_in_memory(keys, queries, &memory_failures, &mem_probes));
        pass_result c = run_pass(entries, queries, PASS_COLD);
        if (c.median_ns < cold.median_ns) cold = c;
        pass_result w = run_pass(entries, queries, PASS_WARM);
        if (w.median_ns < warm.median_ns) warm = w;
        pass_result fr = run_pass(entries, queries, PASS_FRESH);
        if (fr.median_ns < fresh.median_ns) fresh = fr;
        failures += c.failures + w.failures + fr.failures;
    }
    failures += memory_failures;

    std::printf("%zu entries: text %.1f MiB, index %.1f MiB (generated in %.1f s), load %s\n", count,
                text_bytes / 1048576.0, count * 4 / 1048576.0, gen_s, load_average().c_str());
    std::printf("  in-memory std::lower_bound  %7.0f ns  %5.1f ns a probe  %4.1f probes\n", mem, mem / mem_probes,
                mem_probes);
    for (const pass_result* p : {&cold, &warm, &fresh})
        std::printf("  find_entry, %s      %7.0f ns  %5.1f ns a probe  %4.1f probes  %4.1fx in-memory  "
                    "%4.2f syscalls  %4.1f entries read\n",
                    p == &cold ? "cold cache" : p == &warm ? "warm cache"
                                                           : "fresh     ",
                    p->median_ns, p->median_ns / p->probes_per_lookup,
                    p->probes_per_lookup, p->median_ns / mem, p->syscalls_per_lookup, p->misses_per_lookup);
    std::fflush(stdout);

    close_dictionary();
    std::remove("kalmor/kalmor.txt");
    std::remove("kalmor/kalmor.idx");
    *out = {count, mem, mem_probes, cold, warm, fresh, failures};
    if (failures) std::fprintf(stderr, "lookup_bench: %ld look-ups of %zu entries went wrong\n", failures, count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    size_t query_count = 20000;
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-q") == 0 && i + 1 < argc) {
            query_count = std::strtoul(argv[++i], nullptr, 10);
        } else {
            const size_t n = std::strtoul(argv[i], nullptr, 10);
            if (n == 0 || n > size_t(INT32_MAX)) {
                query_count = 0;
                break;
            }
            sizes.push_back(n);
        }
    }
    if (query_count == 0) {
        std::fprintf(stderr, "usage: lookup_bench [-q QUERIES] [ENTRIES ...]\n");
        return 2;
    }
    if (sizes.empty()) sizes = {10000, 100000, 1000000, 10000000};
    const std::string dir = std::string(LOOKUP_BENCH_DIR);
    mkdir(dir.c_str(), 0777);
    if (chdir(dir.c_str()) != 0 || (mkdir("kalmor", 0777) != 0 && errno != EEXIST)) {
        std::fprintf(stderr, "lookup_bench: cannot use %s\n", dir.c_str());
        return 1;
    }
    std::printf("%zu look-ups of existing headwords a pass, medians per look-up, under %s\n", query_count,
                dir.c_str());
    std::vector<size_result> results;
    bool wrong = false;
    for (size_t n : sizes) {
        size_result r;
        if (!run_size(n, query_count, &r)) return 1;
        results.push_back(r);
        wrong = wrong || r.failures;
    }
    std::printf("\n%10s %12s %12s %12s   target: cold and warm within 3x of in-memory   %12s\n", "entries",
                "in-memory", "cold", "warm", "(fresh)");
    bool met = true;
    for (const size_result& r : results) {
        const bool ok = r.cold.median_ns <= 3 * r.mem_ns && r.warm.median_ns <= 3 * r.mem_ns;
        met = met && ok;
        std::printf("%10zu %9.0f ns %6.0f ns %3.1fx %6.0f ns %3.1fx   %-6s %42s(%.0f ns %3.1fx)\n", r.count,
                    r.mem_ns, r.cold.median_ns, r.cold.median_ns / r.mem_ns, r.warm.median_ns,
                    r.warm.median_ns / r.mem_ns, ok ? "met" : "MISSED", "", r.fresh.median_ns,
                    r.fresh.median_ns / r.mem_ns);
    }
    std::printf("target %s; load %s\n", met ? "met at every size" : "MISSED", load_average().c_str());
    return wrong ? 1 : 0;
}
