// Arbitrary text files through the offset rule of kalmidx, against a plain
// model written here: the scanner fed in random block splits (with each
// scan the host can run, and byte by byte), and the whole program run on
// the file, must give the model's index byte for byte.  A read fault part way through gives the
// index of the bytes read before it; Esc and y during the pass give a
// prefix of the full index.
//
// Input: a seed for the splits, a flags byte (bit 0: read fault after a
// budget from the next two bytes; bit 1: Esc, y after (flags >> 2) idle
// polls, that is as many pieces of the pass), then
// the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dict/format.h"
#include "indexer/kalmidx.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The index of a text: the position of the first byte above 13 of every
// line (CR and LF both end a line; bytes 0-12 other than LF are stepped
// over); a final line break starts no line and adds nothing.
std::string model_index(const unsigned char* t, size_t n) {
    std::string out;
    auto put = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b) out += (char)((v >> (8 * b)) & 0xFF);
    };
    bool line_started = false;
    for (size_t p = 0; p < n; ++p) {
        const unsigned char c = t[p];
        if (c == 13 || c == 10) {
            line_started = false;
        } else if (c > 13) {
            if (!line_started) put((uint32_t)p);
            line_started = true;
        }
    }
    return out;
}

uint64_t next_random(uint64_t& s) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// The scanner fed in blocks of random sizes, each into an output of
// exactly the room the header asks for.
std::string scan_in_blocks(const unsigned char* t, size_t n, uint64_t seed, bool bytewise) {
    offset_scanner s;
    reset_offset_scanner(&s);
    std::string out;
    size_t at = 0;
    while (at < n) {
        size_t block = 1 + next_random(seed) % (next_random(seed) % 4 == 0 ? 4096 : 64);
        if (block > n - at) block = n - at;
        std::vector<unsigned char> room(max_offsets_for(block) * INDEX_ENTRY_SIZE);
        const size_t count = bytewise ? scan_offsets_bytewise(&s, t + at, block, room.data())
                                      : scan_offsets(&s, t + at, block, room.data());
        CHECK(count <= max_offsets_for(block));
        out.append((const char*)room.data(), count * INDEX_ENTRY_SIZE);
        at += block;
        CHECK(s.position == (int64_t)at);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    headless_install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint64_t seed = 0x9E3779B97F4A7C15ull ^ data[0];
    const uint8_t flags = data[1];
    size_t at = 2;
    long budget = 0;
    if ((flags & 1) && size >= 4) {
        budget = 1 + (data[2] | data[3] << 8);  // 0 would disarm
        at = 4;
    }
    const unsigned char* text = data + at;
    const size_t n = size - at;

    const std::string expect = model_index(text, n);
    // Every scan the host can run, then the byte-by-byte reference.
    for (int kind = SCAN_BYTEWISE; kind <= best_scan_kind(); ++kind) {
        use_scan_kind(kind);
        CHECK(scan_in_blocks(text, n, seed + (uint64_t)kind, false) == expect);
    }
    reset_scan_kind();
    CHECK(scan_in_blocks(text, n, seed * 3 + 1, true) == expect);

    // The program on the file.
    headless_install();
    write_kalmor_file("kalmor.txt", text, n);
    const bool stop = (flags & 2) != 0;
    if (stop) {
        headless_push_idle(flags >> 2);  // pieces of the pass before the key is seen
        headless_push_key(27);
        headless_push_key('y');
    }
    if (budget > 0) plat_fail_read_after(budget);
    use_scan_kind(data[0] % (best_scan_kind() + 1));
    const int status = headless_run(kalmidx_main);
    reset_scan_kind();
    plat_reset_faults();
    CHECK(status == 0);
    static unsigned char index[1 << 20];
    const long got = read_kalmor_file("kalmor.idx", index, sizeof index);
    CHECK(got >= 0);
    const std::string written((const char*)index, (size_t)got);
    // What the program can see: the bytes before a read fault.
    const std::string readable = budget > 0 && (size_t)budget < n ? model_index(text, (size_t)budget) : expect;
    if (stop) CHECK(readable.compare(0, written.size(), written) == 0);
    else CHECK(written == readable);
    return 0;
}
