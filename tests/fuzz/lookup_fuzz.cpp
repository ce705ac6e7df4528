// A dictionary text file and an index file of arbitrary bytes through the
// entry reader, the headword cache and the search, checked against a plain
// model of the reading rule and the bisection, and for the invariants that
// hold whatever the files hold: every buffer NUL-terminated inside its
// size, current_entry inside the entries, the cache consistent.
//
// Input: flags, separator, read-fault budget, index length, then the
// index bytes, the text bytes and a list of commands (look up a word, Up,
// Down, walk to one end), as FuzzedDataProvider hands them out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dict/lookup.h"
#include "dict/settings.h"
#include "hancodes/codes.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct model_entry {
    std::string line, headword, definition;  // line: the kept bytes, converted
};

// What entry n of (text, index) is by the reading rule, written out plainly.
model_entry model_read(const std::string& text, const std::string& index, int32_t n, unsigned char sep) {
    std::string line;
    if (n >= 0 && (size_t)n * 4 + 4 <= index.size()) {
        const unsigned char* p = (const unsigned char*)index.data() + 4 * (size_t)n;
        const int32_t offset = (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                                         (uint32_t)p[3] << 24);
        // An offset that is no line start (a kept byte before it, back to
        // the line break, within 4096 bytes) reads as an empty line.
        bool starts = true;
        for (int64_t at = (int64_t)offset - 1; offset > 0 && at >= 0 && at >= (int64_t)offset - 4096; --at) {
            if (at >= (int64_t)text.size()) continue;
            const unsigned char c = (unsigned char)text[(size_t)at];
            if (c == 13 || c == 10) break;
            if (c > 13) {
                starts = false;
                break;
            }
        }
        for (int64_t at = offset; starts && offset >= 0 && at < (int64_t)text.size(); ++at) {
            const unsigned char c = (unsigned char)text[(size_t)at];
            if (c == 13) break;
            if (c > 13) line += (char)c;
        }
    }
    // At most 2999 bytes, cut between two characters as the conversion
    // pairs them (a lead 0x80-0xFE takes the next byte).
    if (line.size() > 2999) {
        size_t end = 0;
        while (end < 2999) {
            const unsigned char c = (unsigned char)line[end];
            const size_t width = (c >= 0x80 && c != 0xFF) ? 2 : 1;
            if (end + width > 2999) break;
            end += width;
        }
        line.resize(end);
    }
    std::vector<char> converted(line.begin(), line.end());
    converted.push_back(0);
    string_ks_to_johab(converted.data());

    // The separator counts only as a character of its own: a byte from
    // 0x80 up and the byte after it are one code.
    model_entry e;
    e.line = converted.data();
    int i = 0;
    bool in_headword = true;
    bool trail = false;
    for (const char* s = converted.data(); *s; ++s) {
        const unsigned char b = (unsigned char)*s;
        if (b <= 13) continue;
        const bool one_byte = !trail && b < 0x80;
        trail = !trail && b >= 0x80;
        if (in_headword) {
            if (one_byte && b == sep) in_headword = false;
            else e.headword += (char)b;
            ++i;
        } else {
            e.definition += (char)b;
        }
        if (i + 2 > 80) break;
    }
    std::vector<char> hw(e.headword.begin(), e.headword.end());
    hw.push_back(0);
    upper_ascii(hw.data());
    e.headword = hw.data();
    return e;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (b > 0 && s[b - 1] == ' ') --b;
    while (a < b && s[a] == ' ') ++a;
    return s.substr(a, b - a);
}

int compare_bytes(const std::string& a, const std::string& b) {
    // As strings ending at their NUL.
    const unsigned char* x = (const unsigned char*)a.c_str();
    const unsigned char* y = (const unsigned char*)b.c_str();
    while (*x && *x == *y) ++x, ++y;
    return (int)*x - (int)*y;
}

bool nul_within(const char* buf, size_t size) { return memchr(buf, 0, size) != nullptr; }

// Holds whatever the files: buffers terminated inside their sizes, no
// control bytes kept, current_entry inside the entries, every cache slot
// for an entry of its own residue.
void check_records() {
    CHECK(nul_within(lookup.line_buffer, LINE_BUFFER_SIZE));
    CHECK(nul_within(lookup.headword, HEADWORD_SIZE));
    CHECK(nul_within(lookup.definition, DEFINITION_SIZE));
    CHECK(strlen(lookup.headword) <= 79);
    CHECK(strlen(lookup.definition) <= 2998);
    for (const char* s : {(const char*)lookup.headword, (const char*)lookup.definition})
        for (; *s; ++s) CHECK((unsigned char)*s > 13);
    if (lookup.entry_count > 0) {
        CHECK(lookup.current_entry >= 0);
        CHECK(lookup.current_entry < lookup.entry_count);
    } else {
        CHECK(lookup.current_entry == 0);
    }
    for (int s = 0; s < HEADWORD_CACHE_SLOTS; ++s) {
        const headword_cache_slot& slot = lookup.headword_cache[s];
        CHECK(slot.entry == -1 || (slot.entry >= 0 && slot.entry < lookup.entry_count &&
                                   slot.entry % HEADWORD_CACHE_SLOTS == s));
        CHECK(nul_within(slot.headword, HEADWORD_SIZE));
    }
}

void close_files() {
    if (lookup.text_file != PLAT_NO_FILE) plat_close(lookup.text_file);
    if (lookup.index_file != PLAT_NO_FILE) plat_close(lookup.index_file);
    lookup.text_file = lookup.index_file = PLAT_NO_FILE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    const unsigned char separator = (flags & 1) ? in.ConsumeIntegral<uint8_t>() : '/';
    const bool faults = (flags & 2) != 0;
    const long read_budget = faults ? in.ConsumeIntegralInRange<long>(0, 6000) : 0;
    const size_t index_size = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes() / 2);
    std::string index = in.ConsumeBytesAsString(index_size);
    const size_t text_size = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes());
    std::string text = in.ConsumeBytesAsString(text_size);
    // Offsets mostly inside the text, so that entries show real lines.
    if ((flags & 4) && !text.empty())
        for (size_t i = 0; i + 4 <= index.size(); i += 4) {
            uint32_t v = (unsigned char)index[i] | (unsigned char)index[i + 1] << 8;
            v %= (uint32_t)text.size() + 2;
            for (int b = 0; b < 4; ++b) index[i + b] = (char)((v >> (8 * b)) & 0xFF);
        }

    plat_reset_faults();
    reset_lookup();
    reset_settings();
    settings.separator = separator;
    write_kalmor_file("kalmor.txt", (const unsigned char*)text.data(), text.size());
    write_kalmor_file("kalmor.idx", (const unsigned char*)index.data(), index.size());
    lookup.text_file = plat_open_read("a:\\kalmor\\kalmor.txt");
    lookup.index_file = plat_open_read("a:\\kalmor\\kalmor.idx");
    CHECK(lookup.text_file != PLAT_NO_FILE && lookup.index_file != PLAT_NO_FILE);
    lookup.entry_count = (int32_t)(plat_seek_end(lookup.index_file) / 4);
    CHECK(lookup.entry_count == (int32_t)(index.size() / 4));
    init_headword_cache();
    forget_top_probes();
    // A fault makes every read past the budget find the end of the file:
    // the model no longer applies, the invariants still do.
    if (faults) plat_fail_read_after(read_budget);
    const int32_t count = lookup.entry_count;

    auto check_entry = [&](int32_t n, bool trim) {
        if (faults) return;
        model_entry e = model_read(text, index, n, separator);
        if (trim) e.headword = trimmed(e.headword);
        if (getenv("FUZZ_DEBUG") && e.headword != lookup.headword) {
            fprintf(stderr, "entry %d of %d, separator %02x\nmodel: ", n, count, separator);
            for (unsigned char c : e.headword) fprintf(stderr, "%02x", c);
            fprintf(stderr, "\nread:  ");
            for (const char* c = lookup.headword; *c; ++c) fprintf(stderr, "%02x", (unsigned char)*c);
            fprintf(stderr, "\nline at %s\n", trim ? "search" : "up/down");
            for (unsigned char c : index) fprintf(stderr, "%02x", c);
            fprintf(stderr, "\n");
            for (unsigned char c : text) fprintf(stderr, "%02x", c);
            fprintf(stderr, "\n");
        }
        CHECK(e.line == lookup.line_buffer);
        CHECK(e.headword == lookup.headword);
        CHECK(e.definition == lookup.definition);
    };

    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 4);
        if (getenv("FUZZ_DEBUG")) fprintf(stderr, "op %d at entry %d\n", op, lookup.current_entry);
        switch (op) {
        case 0:
        case 1: {  // Enter with a word
            std::string word = in.ConsumeRandomLengthString(120);
            std::vector<char> buf(word.begin(), word.end());
            buf.push_back(0);
            const int16_t result = find_entry(buf.data());
            CHECK(result == 0 || result == -1);
            std::string upper = buf.data();
            if (count > 0) {
                // (A read fault after the probes may empty the final read.)
                if (result == 0 && !faults) CHECK(compare_bytes(upper, lookup.headword) == 0);
                const std::string hw = lookup.headword;
                CHECK(hw == trimmed(hw));
                if (!faults) {
                    // The bisection over the model's headwords.
                    int32_t lo = 0, hi = count - 1, mid = 0;
                    int expect = -1;
                    for (;;) {
                        mid = lo + (hi - lo) / 2;
                        const int c = compare_bytes(upper, trimmed(model_read(text, index, mid, separator).headword));
                        if (c == 0) {
                            expect = 0;
                            break;
                        }
                        if (c > 0) lo = mid + 1;
                        else hi = mid - 1;
                        if (lo > hi) break;
                    }
                    CHECK(result == expect);
                    CHECK(lookup.current_entry == mid);
                    check_entry(mid, true);
                    // Every slot holds its entry's headword, spaces kept.
                    for (const headword_cache_slot& slot : lookup.headword_cache)
                        if (slot.entry >= 0)
                            CHECK(model_read(text, index, slot.entry, separator).headword == slot.headword);
                }
            }
            break;
        }
        case 2:  // Up, as the command loop bounds it
            if (lookup.current_entry > 0) {
                lookup.current_entry--;
                read_entry(lookup.current_entry);
                check_entry(lookup.current_entry, false);
            }
            break;
        case 3:  // Down
            if (lookup.current_entry + 1 < count) {
                lookup.current_entry++;
                read_entry(lookup.current_entry);
                check_entry(lookup.current_entry, false);
            }
            break;
        case 4: {  // Up or Down to the end, a bounded number of steps
            const bool up = in.ConsumeBool();
            int k = 0;
            for (; k < 300; ++k) {
                if (up ? lookup.current_entry <= 0 : lookup.current_entry + 1 >= count) break;
                lookup.current_entry += up ? -1 : 1;
                read_entry(lookup.current_entry);
                check_records();
            }
            if (k > 0) check_entry(lookup.current_entry, false);
            break;
        }
        }
        check_records();
        // fetch_headword over the cache agrees with a fresh read.
        if (count > 0 && !faults) {
            const int32_t n = (int32_t)(in.ConsumeIntegral<uint32_t>() % (uint32_t)count);
            fetch_headword(n);
            CHECK(model_read(text, index, n, separator).headword == lookup.headword);
            check_records();
        }
    }

    close_files();
    plat_reset_faults();
    reset_lookup();
    reset_settings();
    return 0;
}
