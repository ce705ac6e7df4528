// Converting the lines of one chunk of a word list into dictionary lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dict/lookup.h"
#include "kalmprep/prepare.h"

// Bytes of a written line that decide its comparison key: the headword
// takes at most HEADWORD_MAX_BYTES of them, and a code is paired from the
// line's first byte, so two more cover its last code.
const int KEY_SOURCE_BYTES = HEADWORD_MAX_BYTES + 2;

// Separators a word list may use instead of TAB or '/', which kalmprep
// names when no line holds either.
const char OTHER_SEPARATORS[] = ",;|";
const int OTHER_SEPARATOR_COUNT = sizeof OTHER_SEPARATORS - 1;

// One chunk: whole lines of the input (the last chunk's last line may
// lack its LF).  Line numbers and offsets in the results count from the
// chunk's start; the caller moves them to the whole file.
struct chunk_job {
    const unsigned char* begin = nullptr;
    size_t size = 0;
    char* out = nullptr;  // the converted lines, CR LF each (malloc'd)
    size_t out_size = 0;
    std::vector<sort_record> records;  // line: from 0 in the chunk; offset: in out; sorted
    std::vector<problem> problems;     // line: from 1 in the chunk
    uint32_t lines = 0;
    int64_t entries = 0, left_out = 0;
    encoding_tally tally;
    // Lines that reached the split, those split at a TAB or the
    // separator, and those of the others that hold each OTHER_SEPARATORS.
    int64_t split_tried = 0, split_found = 0;
    int64_t holding_other[OTHER_SEPARATOR_COUNT] = {};
};

// How the chunk's bytes are read.
struct read_rules {
    input_encoding encoding;  // ENCODING_UTF8 or ENCODING_EUC_KR
    bool from_utf16;          // UTF-8 made from UTF-16: bad bytes stand for lone surrogates
    bool tally;               // count the lines valid in either encoding
};

// Converts job's lines and keeps them: fills everything but begin and size.
void convert_chunk(chunk_job* job, const read_rules& rules, const prepare_options& options);
// Converts job's lines only to measure them: fills everything but begin,
// size, out and records, and out_size with the bytes the text would take.
void measure_chunk(chunk_job* job, const read_rules& rules, const prepare_options& options);

// Frees job's text and records.
void free_chunk(chunk_job* job);

// The tally of the lines of n bytes at s (for a first guess of the
// encoding), up to the line that makes most_non_ascii lines with
// non-ASCII bytes.
encoding_tally tally_lines(const unsigned char* s, size_t n, int64_t most_non_ascii = INT64_MAX);

// The encoding a tally calls for, and why.
input_encoding encoding_of(const encoding_tally& t, encoding_reason* reason);

// The comparison key the viewer derives, with this separator, from a
// written line (kept bytes only) of n bytes, looking at its first
// KEY_SOURCE_BYTES bytes at most.  Writes only key.
void written_line_key(const char* line, size_t n, char* key, unsigned char separator);

// Big-endian first 8 bytes of a NUL-terminated key, zero-padded.
uint64_t key_prefix(const char* key);
