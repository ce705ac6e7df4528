// Disk reads of look-ups on a cold page cache.
//
//   cold_lookup_bench [-n LOOKUPS] [-r ROUNDS]
//
// Run in a folder holding kalmor/kalmor.txt and kalmor/kalmor.idx (run.sh
// makes one).  It first picks LOOKUPS x ROUNDS entries at random and
// reads their headwords, the words to look up.  Then, each round: both
// files are evicted from the page cache (posix_fadvise DONTNEED, checked
// with mincore), the dictionary is opened as the viewer opens it and
// LOOKUPS of the words are looked up one after another with find_entry,
// as in a viewer just started.  Around the open and around each look-up
// it reads read_bytes of /proc/self/io: the bytes this process had read
// from the disk.  Prints the open's reads, the median and the largest
// reads of a look-up, and the first look-up's reads and time.  Exits 1
// when a word is not found, when the eviction leaves the files in memory
// or when read_bytes counts nothing (see README.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/machine_load.h"
#include "dict/lookup.h"
#include "dict/settings.h"
#include "platform/platform.h"

namespace {

const char* const TEXT_DOS_PATH = "a:\\kalmor\\kalmor.txt";
const char* const INDEX_DOS_PATH = "a:\\kalmor\\kalmor.idx";
const char* const TEXT_PATH = "kalmor/kalmor.txt";
const char* const INDEX_PATH = "kalmor/kalmor.idx";

const double MIB = 1024.0 * 1024.0;

using bench_clock = std::chrono::steady_clock;

// Bytes this process has had read from storage (read_bytes of
// /proc/self/io), or -1 when the host does not say.
long long disk_read_bytes() {
    FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    char line[128];
    long long n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "read_bytes: %lld", &n) == 1) break;
    std::fclose(f);
    return n;
}

// Drops the file's pages from the page cache and returns the share of
// them still resident after (mincore over a fresh mapping, which faults
// nothing), or -1 when the file cannot be looked at.
double evict(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        close(fd);
        return -1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const size_t size = size_t(st.st_size);
    void* m = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED) return -1;
    const long page = sysconf(_SC_PAGESIZE);
    const size_t pages = (size + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    double share = -1;
    if (mincore(m, size, resident.data()) == 0) {
        size_t n = 0;
        for (unsigned char r : resident) n += r & 1;
        share = double(n) / double(pages);
    }
    munmap(m, size);
    return share;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

bool open_files() {
    reset_lookup();
    return open_dictionary(TEXT_DOS_PATH, INDEX_DOS_PATH) == DICTIONARY_OPEN;
}

// The headwords (as find_entry compares them) of count entries chosen at
// random, read with the files warm.
std::vector<std::string> pick_words(size_t count) {
    std::vector<std::string> words;
    if (!open_files() || lookup.entry_count <= 0) return words;
    std::mt19937 rng(20261225);
    while (words.size() < count) {
        read_entry(int32_t(rng() % uint32_t(lookup.entry_count)));
        trim_spaces(lookup.headword);
        if (lookup.headword[0] != 0) words.push_back(lookup.headword);
    }
    close_dictionary();
    return words;
}

}  // namespace

int main(int argc, char** argv) {
    int lookups = 30, rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            lookups = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            lookups = 0;
    }
    if (lookups <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: cold_lookup_bench [-n LOOKUPS] [-r ROUNDS]\n");
        return 2;
    }
    plat_start();
    reset_settings();
    if (disk_read_bytes() < 0) {
        std::fprintf(stderr, "cold_lookup_bench: /proc/self/io has no read_bytes here\n");
        return 1;
    }
    struct stat text_st, index_st;
    if (stat(TEXT_PATH, &text_st) != 0 || stat(INDEX_PATH, &index_st) != 0) {
        std::fprintf(stderr, "cold_lookup_bench: no %s and %s in this folder\n", TEXT_PATH, INDEX_PATH);
        return 1;
    }
    const std::vector<std::string> words = pick_words(size_t(lookups) * size_t(rounds));
    if (words.empty()) {
        std::fprintf(stderr, "cold_lookup_bench: cannot open the dictionary, or it has no entries\n");
        return 1;
    }

    std::vector<double> open_mib, lookup_mib, first_mib, first_ms, rest_mib;
    double resident = 0;
    long failures = 0;
    long long counted = 0;
    int32_t entries = 0;
    for (int round = 0; round < rounds; ++round) {
        const double t = evict(TEXT_PATH), x = evict(INDEX_PATH);
        if (t < 0 || x < 0) {
            std::fprintf(stderr, "cold_lookup_bench: cannot evict the dictionary's files\n");
            return 1;
        }
        resident = std::max(resident, std::max(t, x));
        const long long before_open = disk_read_bytes();
        if (!open_files()) {
            std::fprintf(stderr, "cold_lookup_bench: cannot open the dictionary\n");
            return 1;
        }
        entries = lookup.entry_count;
        long long at = disk_read_bytes();
        open_mib.push_back((at - before_open) / MIB);
        counted += at - before_open;
        for (int i = 0; i < lookups; ++i) {
            char word[HEADWORD_SIZE];
            std::snprintf(word, sizeof word, "%s", words[size_t(round) * lookups + i].c_str());
            const auto t0 = bench_clock::now();
            if (find_entry(word) != 0) ++failures;
            const double ms = std::chrono::duration<double, std::milli>(bench_clock::now() - t0).count();
            const long long now = disk_read_bytes();
            const double mib = (now - at) / MIB;
            counted += now - at;
            at = now;
            lookup_mib.push_back(mib);
            if (i == 0) {
                first_mib.push_back(mib);
                first_ms.push_back(ms);
            } else {
                rest_mib.push_back(mib);
            }
        }
        close_dictionary();
    }

    std::printf("dictionary: text %.1f MiB, index %.1f MiB, %ld entries; %d rounds of %d look-ups; load %s\n",
                text_st.st_size / MIB, index_st.st_size / MIB, long(entries), rounds, lookups,
                load_average().c_str());
    std::printf("resident after eviction: at most %.2f %% of a file's pages\n", resident * 100);
    std::printf("open:              median %7.3f MiB, max %7.3f MiB  (%.0f KiB)\n", median(open_mib),
                largest(open_mib), largest(open_mib) * 1024);
    std::printf("look-up:           median %7.3f MiB, max %7.3f MiB  (all %zu)\n", median(lookup_mib),
                largest(lookup_mib), lookup_mib.size());
    std::printf("first look-up:     median %7.3f MiB, max %7.3f MiB; time median %.2f ms (%.2f-%.2f)\n",
                median(first_mib), largest(first_mib), median(first_ms),
                *std::min_element(first_ms.begin(), first_ms.end()), largest(first_ms));
    if (!rest_mib.empty())
        std::printf("later look-ups:    median %7.3f MiB, max %7.3f MiB\n", median(rest_mib), largest(rest_mib));
    if (failures) {
        std::fprintf(stderr, "cold_lookup_bench: %ld look-ups did not find their word\n", failures);
        return 1;
    }
    if (resident > 0.01) {
        std::fprintf(stderr, "cold_lookup_bench: the eviction left the files in memory; this file system keeps "
                             "them (tmpfs?): use a folder on a disk\n");
        return 1;
    }
    if (counted == 0) {
        std::fprintf(stderr, "cold_lookup_bench: read_bytes counted nothing; the host does not account reads "
                             "here\n");
        return 1;
    }
    return 0;
}
