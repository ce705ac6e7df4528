// What kind of file a word list is, from its first bytes: a byte-order
// mark names UTF-8, UTF-16 or UTF-32; NUL bytes without one mean binary
// data (or UTF-16 without a mark), which no word list holds.
#pragma once
#include <cstddef>
#include <string>

enum text_form { FORM_PLAIN,
                 FORM_UTF8_BOM,
                 FORM_UTF16LE,
                 FORM_UTF16BE,
                 FORM_UTF32,
                 FORM_BINARY };

// The form of the n bytes at d.  Changes nothing.
text_form detect_text_form(const unsigned char* d, size_t n);

// Bytes of the byte-order mark that starts a file of this form (0 for
// plain text and binary data).
size_t bom_length(text_form form);

// UTF-16 (little-endian when little_endian, else big-endian) as UTF-8.  A
// surrogate without its partner and an odd last byte become the byte
// 0xFF, which is never part of valid UTF-8, so their line is reported as
// not valid.  Line breaks stay where they were, so line numbers agree.
std::string utf16_to_utf8(const unsigned char* d, size_t n, bool little_endian);

// Whether the n bytes at d end their lines with CR alone, as old Mac
// editors wrote them: a CR somewhere and no LF anywhere.  CR is never part
// of a UTF-8 or EUC-KR sequence, so the test is the same for both.
// Changes nothing.
bool has_cr_line_ends(const unsigned char* d, size_t n);

// A copy of the n bytes at d with every CR made an LF.
std::string cr_to_lf(const unsigned char* d, size_t n);
