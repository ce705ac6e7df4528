// Look-up cost on a dictionary of 1,000,000 entries.
//
//   lookup_bench [ENTRIES [QUERIES]]
//
// Writes a dictionary (text and index, sorted by the viewer's comparison
// key) into a work folder under the build directory, opens it through the
// platform's file layer as the viewer does, and times find_entry per
// look-up with a cold headword cache (emptied before each look-up) and a
// warm one (left as earlier look-ups filled it), beside std::lower_bound
// over the same keys held in memory, in the same run.  Prints the medians,
// their ratio to the in-memory search, the time per probe (the median
// look-up over the probes it makes, the final read of the entry left
// included), and the file system calls and cache misses per look-up.
// Exits 1 when a look-up goes wrong.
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

// A KS Hangul syllable, ASCII word or hanja, chosen at random.
std::string random_headword(std::mt19937& rng) {
    std::string h;
    const unsigned kind = rng() % 100;
    if (kind < 20) {  // an English word, either case
        const int len = 3 + rng() % 9;
        for (int i = 0; i < len; ++i) h += char((rng() % 4 ? 'a' : 'A') + rng() % 26);
    } else {  // 2-4 syllables, now and then a hanja
        const int len = 2 + rng() % 3;
        for (int i = 0; i < len; ++i) {
            if (rng() % 20 == 0) {
                h += char(0xCA + rng() % 52);
                h += char(0xA1 + rng() % 94);
            } else {
                h += char(0xB0 + rng() % 25);
                h += char(0xA1 + rng() % 94);
            }
        }
    }
    if (rng() % 100 == 0) h = "  " + h + " ";  // spaces that the search trims
    return h;
}

std::string random_definition(std::mt19937& rng, size_t n) {
    std::string d = "def " + std::to_string(n) + " ";
    const int syllables = 5 + rng() % 40;
    for (int i = 0; i < syllables; ++i) {
        if (rng() % 6 == 0) {
            d += ' ';
        } else {
            d += char(0xB0 + rng() % 25);
            d += char(0xA1 + rng() % 94);
        }
    }
    return d;
}

std::vector<entry> make_entries(size_t count, std::mt19937& rng) {
    std::vector<entry> entries;
    std::unordered_set<std::string> seen;
    entries.reserve(count);
    while (entries.size() < count) {
        entry e;
        e.line = random_headword(rng) + "/" + random_definition(rng, entries.size());
        char key[HEADWORD_SIZE];
        comparison_key(e.line.c_str(), key);
        e.key = key;
        if (e.key.empty() || !seen.insert(e.key).second) continue;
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
// that miss the cache as it stands (replayed over the in-memory keys, the
// same bisection), and the final read of the entry it leaves.
int entries_read(const std::vector<entry>& entries, size_t q, long* probes) {
    int32_t slots[HEADWORD_CACHE_SLOTS];
    for (int s = 0; s < HEADWORD_CACHE_SLOTS; ++s) slots[s] = lookup.headword_cache[s].entry;
    int reads = 1;
    int32_t lo = 0, hi = (int32_t)entries.size() - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        ++*probes;
        if (slots[mid % HEADWORD_CACHE_SLOTS] != mid) {
            slots[mid % HEADWORD_CACHE_SLOTS] = mid;
            ++reads;
        }
        const int c = compare_keys(entries[q].key.c_str(), entries[mid].key.c_str());
        if (c == 0) break;
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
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

pass_result run_pass(const std::vector<entry>& entries, const std::vector<size_t>& queries, bool cold) {
    std::vector<double> times;
    times.reserve(queries.size());
    long failures = 0, misses = 0, probes = 0;
    host_call_counts host;  // the file layer's host calls, through its table
    for (size_t q : queries) {
        if (cold) init_headword_cache();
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

double run_in_memory(const std::vector<entry>& entries, const std::vector<size_t>& queries, long* failures) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const entry& e : entries) keys.push_back(e.key);
    std::vector<double> times;
    times.reserve(queries.size());
    for (size_t q : queries) {
        const std::string& word = entries[q].key;
        const auto t0 = bench_clock::now();
        auto it = std::lower_bound(keys.begin(), keys.end(), word, [](const std::string& a, const std::string& b) {
            return compare_keys(a.c_str(), b.c_str()) < 0;
        });
        const auto t1 = bench_clock::now();
        times.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        if (it == keys.end() || size_t(it - keys.begin()) != q) ++*failures;
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    const size_t query_count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000;
    if (count == 0 || query_count == 0) {
        std::fprintf(stderr, "usage: lookup_bench [ENTRIES [QUERIES]]\n");
        return 2;
    }
    const std::string dir = std::string(LOOKUP_BENCH_DIR);
    mkdir(dir.c_str(), 0777);
    if (chdir(dir.c_str()) != 0 || (mkdir("kalmor", 0777) != 0 && errno != EEXIST)) {
        std::fprintf(stderr, "lookup_bench: cannot use %s\n", dir.c_str());
        return 1;
    }

    std::mt19937 rng(20261222);
    const auto g0 = bench_clock::now();
    std::vector<entry> entries = make_entries(count, rng);
    size_t text_bytes = 0;
    if (!write_dictionary(entries, &text_bytes)) {
        std::fprintf(stderr, "lookup_bench: cannot write the dictionary under %s\n", dir.c_str());
        return 1;
    }
    const double gen_s = std::chrono::duration<double>(bench_clock::now() - g0).count();

    reset_lookup();
    reset_settings();
    // As the viewer opens them, so that each look-up's check of the files
    // (a stat of each) is counted.
    if (open_dictionary("a:\\kalmor\\kalmor.txt", "a:\\kalmor\\kalmor.idx") != DICTIONARY_OPEN) {
        std::fprintf(stderr, "lookup_bench: cannot open the dictionary\n");
        return 1;
    }

    std::vector<size_t> queries(query_count);
    for (size_t& q : queries) q = rng() % count;

    // One untimed pass maps the pages of both files and fills the cache,
    // so that neither measured pass pays for the first touch of a page.
    run_pass(entries, queries, false);
    long memory_failures = 0;
    run_in_memory(entries, queries, &memory_failures);

    // Interleave the three measurements twice and keep the better median of
    // each, so a burst of other work on the machine does not skew one side.
    double mem = 1e300;
    pass_result cold{1e300, 0, 0, 0, 0}, warm{1e300, 0, 0, 0, 0};
    for (int round = 0; round < 2; ++round) {
        mem = std::min(mem, run_in_memory(entries, queries, &memory_failures));
        pass_result c = run_pass(entries, queries, true);
        if (c.median_ns < cold.median_ns) cold = c;
        pass_result w = run_pass(entries, queries, false);
        if (w.median_ns < warm.median_ns) warm = w;
        cold.failures += c.failures;
        warm.failures += w.failures;
    }

    std::printf("dictionary: %zu entries, text %.1f MiB, index %.1f MiB (generated in %.1f s under %s)\n",
                count, text_bytes / 1048576.0, count * 4 / 1048576.0, gen_s, dir.c_str());
    std::printf("queries: %zu look-ups of existing headwords, medians per look-up\n", query_count);
    // std::lower_bound halves the range with each comparison.
    const double mem_probes = std::floor(std::log2(double(count))) + 1;
    std::printf("  in-memory std::lower_bound  %9.0f ns  %5.1f ns a probe (%.1f probes)\n", mem, mem / mem_probes,
                mem_probes);
    std::printf("  find_entry, cold cache      %9.0f ns  %5.1f ns a probe  %5.1fx in-memory  %5.2f syscalls  %4.1f probes, %4.1f entries read\n",
                cold.median_ns, cold.median_ns / cold.probes_per_lookup, cold.median_ns / mem,
                cold.syscalls_per_lookup, cold.probes_per_lookup, cold.misses_per_lookup);
    std::printf("  find_entry, warm cache      %9.0f ns  %5.1f ns a probe  %5.1fx in-memory  %5.2f syscalls  %4.1f probes, %4.1f entries read\n",
                warm.median_ns, warm.median_ns / warm.probes_per_lookup, warm.median_ns / mem,
                warm.syscalls_per_lookup, warm.probes_per_lookup, warm.misses_per_lookup);
    std::printf("  (per look-up; entries read: probes that missed the cache, and the final read)\n");
    std::printf("target: cold and warm within 3x of in-memory: %s; at most one syscall per probe read: %s\n",
                warm.median_ns <= 3 * mem && cold.median_ns <= 3 * mem ? "met" : "MISSED",
                warm.syscalls_per_lookup <= warm.misses_per_lookup && cold.syscalls_per_lookup <= cold.misses_per_lookup
                    ? "met"
                    : "MISSED");

    close_dictionary();
    std::remove("kalmor/kalmor.txt");
    std::remove("kalmor/kalmor.idx");
    if (cold.failures || warm.failures || memory_failures) {
        std::fprintf(stderr, "lookup_bench: %ld cold, %ld warm, %ld in-memory look-ups went wrong\n",
                     cold.failures, warm.failures, memory_failures);
        return 1;
    }
    return 0;
}
