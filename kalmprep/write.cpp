// Writing the sorted dictionary text and its index.  The records are cut
// into ranges, one for each thread: a first pass measures each range's
// lines (and keeps each line's length where its index offset will go), a
// second gathers each range's lines into blocks and hands them to the
// sink at their place in the file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dict/format.h"
#include "kalmprep/parallel.h"
#include "kalmprep/prepare.h"

namespace {

// Bytes gathered before one sink call.
const size_t BLOCK_BYTES = 1 << 20;
// Bytes of text a range takes at least: the host's writes to one file
// wait for each other, so more threads pay only when each has megabytes
// of lines to gather (a small text is written by one).
const uint64_t MIN_RANGE_BYTES = 4 << 20;

}  // namespace

bool write_dictionary(const prepared_dictionary& d, int threads,
                      const std::function<bool(uint64_t, const char*, size_t)>& sink, std::string* index) {
    const size_t n = d.order.size();
    index->assign(n * INDEX_ENTRY_SIZE, '\0');
    unsigned char* idx = reinterpret_cast<unsigned char*>(&(*index)[0]);
    const size_t ranges =
        threads <= 1 ? 1 : std::min({n / 1024 + 1, size_t(threads) * 2, size_t(d.text_size / MIN_RANGE_BYTES) + 1});
    std::vector<uint64_t> range_bytes(ranges + 1, 0);
    auto range_begin = [&](size_t r) { return n * r / ranges; };

    // Pass 1: the length of each line, kept in the slot of its offset.
    run_parallel(threads, ranges, [&](size_t r) {
        uint64_t total = 0;
        for (size_t i = range_begin(r); i < range_begin(r + 1); ++i) {
            size_t len;
            line_at(d, d.order[i].offset, &len);
            const uint32_t len32 = uint32_t(len);  // the whole text is below 2 GiB
            std::memcpy(idx + i * INDEX_ENTRY_SIZE, &len32, INDEX_ENTRY_SIZE);
            total += len;
        }
        range_bytes[r + 1] = total;
    });
    for (size_t r = 0; r < ranges; ++r) range_bytes[r + 1] += range_bytes[r];

    // Pass 2: the lines gathered into blocks, and the offsets.
    std::vector<char> failed(ranges, 0);
    run_parallel(threads, ranges, [&](size_t r) {
        // No more room than the range's lines take: a small text's ranges
        // are small.
        std::vector<char> block(size_t(std::min<uint64_t>(BLOCK_BYTES, range_bytes[r + 1] - range_bytes[r])));
        uint64_t at = range_bytes[r];  // file offset of the next line
        uint64_t flushed = at;         // file offset of block[0]
        size_t used = 0;
        for (size_t i = range_begin(r); i < range_begin(r + 1); ++i) {
            uint32_t len;
            std::memcpy(&len, idx + i * INDEX_ENTRY_SIZE, INDEX_ENTRY_SIZE);
            put_index_offset(idx + i * INDEX_ENTRY_SIZE, int32_t(at));
            const char* line = line_at(d, d.order[i].offset, nullptr);
            if (used + len > block.size()) {
                if (used > 0 && !sink(flushed, block.data(), used)) {
                    failed[r] = 1;
                    return;
                }
                flushed += used;
                used = 0;
                if (len > block.size()) block.resize(len);
            }
            std::memcpy(block.data() + used, line, len);
            used += len;
            at += len;
        }
        if (used > 0 && !sink(flushed, block.data(), used)) failed[r] = 1;
    });
    // The final LF starts no line, so it gets no offset (dict/format.h).
    return std::find(failed.begin(), failed.end(), 1) == failed.end();
}
