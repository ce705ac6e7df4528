// The offset scan alone, in memory: each scan kind this CPU can run
// (bytewise, SSE2, AVX2) over the same text, a median of several passes.
//
//   scan_bench [MIB [short|long]]      (default: 256 MiB of short lines)
//
// Prints milliseconds per pass and per 256 MiB for each kind; exits 1
// when two kinds disagree on the offsets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dict/format.h"

namespace {

// Lines of about 40 (short) or 400 (long) bytes: ASCII and KS Hangul, CR LF.
std::vector<unsigned char> make_text(size_t bytes, bool long_lines) {
    std::vector<unsigned char> t;
    t.reserve(bytes + 1024);
    std::mt19937 rng(7);
    while (t.size() < bytes) {
        const size_t len = long_lines ? 300 + rng() % 200 : 20 + rng() % 40;
        for (size_t i = 0; i < len; i += 2) {
            if (rng() % 3 == 0) {
                t.push_back((unsigned char)('a' + rng() % 26));
                t.push_back(i == 4 ? '/' : ' ');
            } else {
                t.push_back((unsigned char)(0xB0 + rng() % 25));
                t.push_back((unsigned char)(0xA1 + rng() % 94));
            }
        }
        t.push_back('\r');
        t.push_back('\n');
    }
    t.resize(bytes);
    return t;
}

// One pass in pieces of 4 KiB, as kalmidx feeds it; returns the offsets'
// checksum and the count in *count.
uint64_t pass(const std::vector<unsigned char>& text, std::vector<unsigned char>& out, size_t* count) {
    const size_t piece = 4096;
    offset_scanner s;
    reset_offset_scanner(&s);
    uint64_t sum = 0;
    *count = 0;
    for (size_t at = 0; at < text.size(); at += piece) {
        const size_t n = std::min(piece, text.size() - at);
        const size_t k = scan_offsets(&s, text.data() + at, n, out.data());
        for (size_t i = 0; i < k; i++) sum += get_index_offset(out.data() + i * INDEX_ENTRY_SIZE);
        *count += k;
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const bool long_lines = argc > 2 && std::strcmp(argv[2], "long") == 0;
    const std::vector<unsigned char> text = make_text(mib << 20, long_lines);
    std::vector<unsigned char> out(max_offsets_for(4096) * INDEX_ENTRY_SIZE);
    const char* names[] = {"bytewise", "SSE2", "AVX2"};
    uint64_t first_sum = 0;
    size_t first_count = 0;
    std::printf("text: %zu MiB of %s lines in memory\n", mib, long_lines ? "long" : "short");
    for (int kind = SCAN_BYTEWISE; kind <= best_scan_kind(); kind++) {
        use_scan_kind(kind);
        std::vector<double> ms;
        const int runs = kind == SCAN_BYTEWISE ? 3 : 9;
        uint64_t sum = 0;
        size_t count = 0;
        for (int r = 0; r < runs; r++) {
            const auto t0 = std::chrono::steady_clock::now();
            sum = pass(text, out, &count);
            const auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        std::printf("  %-8s %8.1f ms a pass, %8.1f ms per 256 MiB (%zu offsets)\n", names[kind], median,
                    median * 256 / double(mib), count);
        if (kind == SCAN_BYTEWISE) {
            first_sum = sum;
            first_count = count;
        } else if (sum != first_sum || count != first_count) {
            std::printf("  %s disagrees with the bytewise scan\n", names[kind]);
            return 1;
        }
    }
    reset_scan_kind();
    return 0;
}
