// Telling an LF-only text by its line breaks.
#include "indexer/line_ends.h"

#include <cstring>

#include "platform/host_messages.h"

// Names the whole command because kalmprep writes the text and its index in one run.
static const char LF_ALONE_ADVICE[] =
    "kalmidx: the lines of kalmor/kalmor.txt end with LF alone, and kalmor ends a line only at CR, so it "
    "would run each entry into the next: prepare the text with kalmprep (kalmprep WORDS -o kalmor/kalmor.txt "
    "-i kalmor/kalmor.idx)";

void reset_line_end_check(line_end_check* c) {
    c->looked_at = 0;
    c->lf_seen = 0;
    c->cr_seen = 0;
}

void check_line_ends(line_end_check* c, const unsigned char* data, size_t n) {
    if (c->cr_seen || c->looked_at >= LINE_END_SAMPLE_BYTES) return;
    // Cuts the piece to what is left of the sample: after 1,000,000 bytes, only 48,576 of the next
    // piece count.
    if (n > LINE_END_SAMPLE_BYTES - c->looked_at) n = LINE_END_SAMPLE_BYTES - c->looked_at;
    c->looked_at += n;
    if (n == 0) return;
    // A CR settles the answer for good, so an LF in the same piece need not be noted.
    if (std::memchr(data, '\r', n)) c->cr_seen = 1;
    else if (!c->lf_seen && std::memchr(data, '\n', n)) c->lf_seen = 1;
}

// An empty text, or one without line breaks, gives 0.
int lines_end_with_lf_alone(const line_end_check* c) { return c->lf_seen && !c->cr_seen; }

void report_line_ends(const line_end_check* c) {
    if (lines_end_with_lf_alone(c)) plat_report(LF_ALONE_ADVICE);
}
