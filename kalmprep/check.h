// Checking a dictionary text file (and its index) as the viewer reads it.
#pragma once
#include <string>
#include <vector>

#include "kalmprep/problems.h"

// What a file plainly is when it is no dictionary text at all.
struct foreign_form {
    bool utf8 = false;     // its non-ASCII lines are UTF-8, not EUC-KR
    bool lf_only = false;  // its lines end with LF alone
    bool utf16 = false, utf32 = false, binary = false, utf8_bom = false;
    bool any() const { return utf8 || lf_only || utf16 || utf32 || binary || utf8_bom; }
};

struct check_result {
    std::vector<problem> problems;  // in line order, the index's last
    long entries = 0;
    foreign_form foreign;
    bool searchable() const;  // no fatal problem
};

// Reads a dictionary text file as the viewer does and reports what would
// make its search go wrong or its lines come out cut; with index, also
// whether that index belongs to the text: every offset at a line start,
// one for every line, none past the end, in file order.
check_result check_dictionary(const std::string& text, unsigned char separator, const std::string* index = nullptr);
