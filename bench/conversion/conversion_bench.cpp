// The conversion of a dictionary line from KS to Johab code in place, per
// line, beside a copy of the same bytes into the same buffer.
//
//   conversion_bench [ROUNDS]        (default: 30)
//
// The lines are the look-up bench's (bench/dictionary_lines.h: a
// headword, mostly Hangul, and a definition of Hangul words after a short
// ASCII head), 4,096 of them, each copied into a line buffer and
// converted there, many times a round; a round of plain copies alternates
// with each round of conversions.  Prints the best round of each (the one
// least disturbed by other work on the machine), per line and per code,
// the ratio of the two, and the load.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/dictionary_lines.h"
#include "bench/machine_load.h"
#include "hancodes/codes.h"

namespace {

// count lines as the look-up bench makes them; *codes gets the count of
// their two-byte codes.
std::vector<std::string> make_lines(size_t count, size_t* codes) {
    std::mt19937 rng(20261225);
    std::vector<std::string> lines;
    *codes = 0;
    for (size_t n = 0; n < count; ++n) {
        const std::string line = random_headword(rng) + "/" + random_definition(rng, n);
        for (size_t i = 0; i < line.size(); ++i)
            if ((unsigned char)line[i] >= 0x80) {
                ++*codes;
                ++i;
            }
        lines.push_back(line);
    }
    return lines;
}

// One round over every line, REPEATS times: copied into buf, converted
// when convert is set.  Returns the nanoseconds a line; *sum gathers a
// byte of each result, so that no round can be left out.
double round_ns(const std::vector<std::string>& lines, bool convert, unsigned* sum) {
    const int REPEATS = 20;
    char buf[3000];
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < REPEATS; ++r)
        for (const std::string& line : lines) {
            std::memcpy(buf, line.data(), line.size());
            // The copy is made whatever follows it: the compiler may not
            // take the one byte read below from the line instead.
            asm volatile(""
                         :
                         : "r"(buf)
                         : "memory");
            if (convert) span_ks_to_johab(buf, line.size());
            *sum += (unsigned char)buf[line.size() / 2];
        }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / (double(REPEATS) * lines.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: conversion_bench [ROUNDS]\n");
        return 2;
    }
    size_t codes = 0;
    const std::vector<std::string> lines = make_lines(4096, &codes);
    size_t bytes = 0;
    for (const std::string& line : lines) bytes += line.size();
    double copy = 1e300, conversion = 1e300;
    unsigned sum = 0;
    for (int r = 0; r < rounds; ++r) {
        const double c = round_ns(lines, false, &sum);
        const double v = round_ns(lines, true, &sum);
        if (c < copy) copy = c;
        if (v < conversion) conversion = v;
    }
    const double per_line_codes = double(codes) / lines.size();
    std::printf("%zu lines, %.1f bytes and %.1f codes a line; best of %d rounds; load %s\n", lines.size(),
                double(bytes) / lines.size(), per_line_codes, rounds, load_average().c_str());
    std::printf("  copy                 %6.1f ns a line\n", copy);
    std::printf("  copy and conversion  %6.1f ns a line, %.2f ns a code, %.1fx the copy (check %u)\n", conversion,
                (conversion - copy) / per_line_codes, conversion / copy, sum);
    return 0;
}
