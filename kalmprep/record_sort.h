// Sorting the entry records: each chunk sorts its own, and the sorted
// runs are merged here in parallel.
#pragma once
#include <vector>

#include "kalmprep/prepare.h"

// Order of two records: by prefix, then by line.
inline bool record_less(const sort_record& a, const sort_record& b) {
    return a.prefix != b.prefix ? a.prefix < b.prefix : a.line < b.line;
}

// Merges the sorted runs into one sorted vector using up to threads
// threads.  The runs are emptied (and their memory freed) on the way.
std::vector<sort_record> merge_runs(std::vector<std::vector<sort_record>>& runs, int threads);
