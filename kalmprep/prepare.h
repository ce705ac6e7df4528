// Turning a word list into a dictionary text file the viewer searches
// correctly.
//
// The viewer neither sorts nor checks its dictionary: it bisects the
// lines in the order of their comparison key (the headword converted to
// Johab code, ASCII letters upper-cased, end spaces and control bytes
// ignored).  The key is derived here with the viewer's own code
// (comparison_key), so what this tool sorts is what the viewer searches.
//
// The word list is cut into chunks of whole lines that are converted in
// parallel, each into its own piece of text; the entries are then sorted
// as small records (the first 8 bytes of the key, the line number, where
// the line is), so the converted text exists once and is never moved.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kalmprep/problems.h"

enum input_encoding { ENCODING_AUTO,
                      ENCODING_UTF8,
                      ENCODING_EUC_KR,
                      ENCODING_UTF16LE,
                      ENCODING_UTF16BE };

// The encoding's name as the report gives it ("UTF-8", "EUC-KR",
// "UTF-16LE", "UTF-16BE"; ENCODING_AUTO reads as "UTF-8").  Changes nothing.
const char* encoding_name(input_encoding e);

// Why the encoding was chosen.
enum encoding_reason {
    REASON_FORCED,    // --encoding
    REASON_BOM,       // a byte-order mark
    REASON_ASCII,     // no byte above 0x7F: both read the same
    REASON_MAJORITY,  // more lines with non-ASCII bytes are valid in it than in the other
};

struct prepare_options {
    unsigned char separator = '/';  // written between headword and definition
    bool separator_asked = false;   // given by the user: a list that seems to use another is only noted
    input_encoding encoding = ENCODING_AUTO;
    bool replace = false;             // replace bad characters instead of leaving the line out
    unsigned char replacement = '?';  // what they are replaced by
    int threads = 0;                  // worker threads; 0: one for each core
    size_t chunk_bytes = 0;           // input bytes a chunk aims at; 0: chosen from the size
    bool release_input = false;       // input pages may be dropped once read (a file mapping)
    // Called now and then from a worker with the input bytes converted so far.
    std::function<void(size_t done, size_t total)> progress;
};

// Lines of non-ASCII text and in which encodings they are valid.
struct encoding_tally {
    int64_t non_ascii = 0, valid_utf8 = 0, valid_ks = 0;
};

enum prepare_status {
    PREPARED,
    REFUSED_BINARY,  // NUL bytes and no byte-order mark
    REFUSED_UTF32,
    REFUSED_TOO_BIG,          // the text would reach MAX_TEXT_FILE_SIZE; text_size says how big
    REFUSED_TOO_MANY_LINES,   // more input lines than 32-bit line numbers count
    REFUSED_OTHER_SEPARATOR,  // no line splits, and most hold another separator (other_separator)
};

// One entry in the viewer's order.  prefix: the first 8 bytes of its
// comparison key, big-endian (zero-padded, and a key holds no zero byte,
// so comparing prefixes compares keys that far); line: its input line
// (unique, so it also keeps equal headwords in input order); offset: its
// line in the converted text (the pieces one after another).
struct sort_record {
    uint64_t prefix;
    uint32_t line;
    uint32_t offset;
};

// A piece of converted text: lines in input order, each ending CR LF.
struct text_piece {
    char* data = nullptr;
    size_t size = 0;
    uint64_t base = 0;  // its offset in the whole converted text
};

struct prepared_dictionary {
    prepare_status status = PREPARED;
    input_encoding encoding = ENCODING_AUTO;  // the encoding the lines were read in
    encoding_reason reason = REASON_ASCII;
    encoding_tally tally;
    std::vector<text_piece> pieces;
    std::vector<sort_record> order;  // the entries, sorted
    std::vector<problem> problems;   // sorted by line
    int64_t lines = 0, entries = 0, left_out = 0;
    uint64_t text_size = 0;     // bytes of the dictionary text
    problem other_separator{};  // the separator the list seems to use, when it seems to

    prepared_dictionary() = default;
    prepared_dictionary(const prepared_dictionary&) = delete;
    prepared_dictionary& operator=(const prepared_dictionary&) = delete;
    ~prepared_dictionary();
    void release_text();  // frees the pieces and the order
};

// The line at offset of the converted text, and (when len is given) its
// length, its CR LF included.  Changes nothing.
const char* line_at(const prepared_dictionary& d, uint64_t offset, size_t* len);

// Converts, checks and sorts the n bytes at input (a whole word list, its
// byte-order mark included).  Never drops a line without a problem naming
// it.  The input is only read (and, with release_input, its pages given
// back to the system); out is filled from scratch.
void prepare_word_list(const unsigned char* input, size_t n, const prepare_options& options,
                       prepared_dictionary* out);

// Writes the sorted text: calls sink(offset, data, size) for consecutive
// blocks that together make the whole text, from up to threads threads at
// once with disjoint ranges (threads 1: in order, from this thread).  Fills
// index with the index the index builder would make of that text.  Stops
// and returns false as soon as a sink call returns false.
bool write_dictionary(const prepared_dictionary& d, int threads,
                      const std::function<bool(uint64_t offset, const char* data, size_t size)>& sink,
                      std::string* index);

// The whole conversion in memory, for tests and small lists.
struct prepare_result {
    std::string output;             // the dictionary text, EUC-KR, CR LF
    std::string index;              // its index
    std::vector<problem> problems;  // sorted by line
    long entries = 0;               // lines written
    long left_out = 0;              // lines reported and not written
    input_encoding detected = ENCODING_AUTO;
    encoding_reason reason = REASON_ASCII;
    prepare_status status = PREPARED;
};
prepare_result prepare_dictionary(const std::string& input, const prepare_options& options);

// The index of a dictionary text, by the index builder's offset rule.
std::string build_index(const std::string& text);

// Number of workers for a job of n input bytes: threads if set, else one
// for each core, and one alone for a small job.
int worker_count(int threads, size_t n);
