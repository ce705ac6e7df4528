// Pairwise merge rounds between two buffers.  Each merge of two runs is
// cut into parts of about equal size by the merge path (the split of the
// first k outputs between the two runs, found by bisection), so that all
// threads have work even in the last round, when one merge is left.
#include "kalmprep/record_sort.h"

#include <algorithm>
#include <cstring>

#include "kalmprep/parallel.h"

namespace {

struct run {
    size_t begin, end;
};

// Records a merge part needs at least to be worth a task of its own.
const size_t MIN_PART = 1 << 15;

// How many of the first d outputs of merging x[0..m) and y[0..n) come from x.
size_t split_point(const sort_record* x, size_t m, const sort_record* y, size_t n, size_t d) {
    size_t lo = d > n ? d - n : 0, hi = std::min(d, m);
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (record_less(x[mid], y[d - mid - 1]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

struct part {
    const sort_record *x, *y;
    size_t xm, yn;  // the part's stretch of each run
    sort_record* out;
};

}  // namespace

std::vector<sort_record> merge_runs(std::vector<std::vector<sort_record>>& runs, int threads) {
    size_t total = 0;
    std::vector<run> bounds;
    for (const auto& r : runs) {
        if (r.empty()) continue;
        bounds.push_back({total, total + r.size()});
        total += r.size();
    }
    std::vector<sort_record> a(total);
    {
        size_t at = 0;
        std::vector<std::pair<std::vector<sort_record>*, size_t>> copies;
        for (auto& r : runs) {
            if (!r.empty()) copies.push_back({&r, at});
            at += r.size();
        }
        run_parallel(threads, copies.size(), [&](size_t i) {
            std::vector<sort_record>& r = *copies[i].first;
            std::memcpy(a.data() + copies[i].second, r.data(), r.size() * sizeof(sort_record));
            std::vector<sort_record>().swap(r);
        });
    }
    if (bounds.size() <= 1) return a;
    std::vector<sort_record> b(total);
    std::vector<sort_record>* from = &a;
    std::vector<sort_record>* to = &b;
    const size_t part_size = std::max(MIN_PART, total / (size_t(std::max(threads, 1)) * 4) + 1);
    while (bounds.size() > 1) {
        std::vector<part> parts;
        std::vector<run> next;
        const sort_record* src = from->data();
        sort_record* dst = to->data();
        for (size_t k = 0; k < bounds.size(); k += 2) {
            const run x = bounds[k];
            const run y = k + 1 < bounds.size() ? bounds[k + 1] : run{x.end, x.end};
            const size_t m = x.end - x.begin, n = y.end - y.begin;
            for (size_t d = 0; d < m + n; d += part_size) {
                const size_t e = std::min(m + n, d + part_size);
                const size_t i0 = split_point(src + x.begin, m, src + y.begin, n, d);
                const size_t i1 = split_point(src + x.begin, m, src + y.begin, n, e);
                parts.push_back({src + x.begin + i0, src + y.begin + (d - i0), i1 - i0, (e - i1) - (d - i0),
                                 dst + x.begin + d});
            }
            next.push_back({x.begin, y.end});
        }
        run_parallel(threads, parts.size(), [&](size_t i) {
            const part& p = parts[i];
            std::merge(p.x, p.x + p.xm, p.y, p.y + p.yn, p.out, record_less);
        });
        bounds.swap(next);
        std::swap(from, to);
    }
    if (from != &a) a.swap(b);
    return a;
}
