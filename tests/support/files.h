// Test support: files written and read whole, and the dictionary files
// built from their lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Writes bytes as the whole file at path (created or emptied); a file
// that cannot be written whole is a failure of the test.
void write_file(const std::string& path, const std::string& bytes);
// The whole file at path; "" when it cannot be read.
std::string read_file(const std::string& path);

// The index file of these line offsets: each as 4 bytes, least
// significant first (a negative offset as its 32-bit two's complement).
std::string index_bytes(const std::vector<int64_t>& offsets);

// A dictionary text of these lines, each ended by CR LF, and its index.
struct dictionary_files {
    std::string text;
    std::string index;
};
dictionary_files dictionary_of(const std::vector<std::string>& lines);
