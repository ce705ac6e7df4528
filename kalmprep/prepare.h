// Turning a word list into a dictionary text file the viewer searches
// correctly, and checking an existing one.
//
// The viewer neither sorts nor checks its dictionary: it bisects the
// lines in the order of their comparison key (the headword converted to
// Johab code, ASCII letters upper-cased, end spaces and control bytes
// ignored).  Everything here derives that key with the viewer's own code
// (comparison_key), so what this tool sorts is what the viewer searches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum input_encoding { ENCODING_AUTO, ENCODING_UTF8, ENCODING_EUC_KR };

struct prepare_options {
    unsigned char separator = '/';      // written between headword and definition
    input_encoding encoding = ENCODING_AUTO;
    bool replace = false;               // replace unencodable characters instead of leaving the line out
    unsigned char replacement = '?';    // what they are replaced by
};

// One problem found, tied to a line of the input (from 1).
struct problem {
    long line;
    bool left_out;       // the line is not in the output
    bool fatal;          // for --check: the viewer would not search the file correctly
    std::string text;
};

struct prepare_result {
    std::string output;                  // the dictionary text, EUC-KR, CR LF
    std::vector<problem> problems;       // in input order, then the duplicate reports
    long entries = 0;                    // lines written
    long left_out = 0;                   // lines reported and not written
    input_encoding detected = ENCODING_AUTO;
};

// Converts, checks and sorts the whole input.  Never drops a line without
// a problem naming it.
prepare_result prepare_dictionary(const std::string& input, const prepare_options& options,
                                  void (*progress)(size_t done, size_t total) = nullptr);

struct check_result {
    std::vector<problem> problems;
    long entries = 0;
    bool searchable() const;             // no fatal problem
};

// Reads a dictionary text file as the viewer does and reports what would
// make its search go wrong or its lines come out cut.
check_result check_dictionary(const std::string& text, unsigned char separator);

// The index of a dictionary text, by the index builder's offset rule.
std::string build_index(const std::string& text);

bool is_valid_utf8(const std::string& s);
