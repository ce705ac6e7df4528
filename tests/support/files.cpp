/*
 * Reads and writes whole files in binary mode, and builds a dictionary's text and index in one
 * pass so that the offsets fit the text.
 */
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    f.close();
    // Checked after close, because buffered bytes may fail to reach the file only then.
    EXPECT_TRUE(f.good()) << "cannot write " << path;
}

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string index_bytes(const std::vector<int64_t>& offsets) {
    std::string out;
    for (int64_t o : offsets) {
        const uint32_t u = (uint32_t)o;
        for (int b = 0; b < 4; ++b) out += (char)((u >> (8 * b)) & 0xFF);
    }
    return out;
}

dictionary_files dictionary_of(const std::vector<std::string>& lines) {
    dictionary_files d;
    std::vector<int64_t> offsets;
    for (const std::string& line : lines) {
        // Taken before the line is added: lines "A/1" and "B/2" give offsets 0 and 5, CR LF
        // included.
        offsets.push_back((int64_t)d.text.size());
        d.text += line + "\r\n";
    }
    d.index = index_bytes(offsets);
    return d;
}
