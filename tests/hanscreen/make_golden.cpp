// make_golden DIR: writes DIR/<name>.pbm for every golden case.
#include <cstdio>
#include <fstream>

#include "golden_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_golden DIR\n");
        return 2;
    }
    for (const golden_case& c : golden_cases()) {
        const std::string path = std::string(argv[1]) + "/" + c.name + ".pbm";
        // Binary mode, because a packed pixel byte can equal a newline, which text mode would
        // translate on some platforms.
        std::ofstream out(path, std::ios::binary);
        out << render_golden(c);
        if (!out) {
            std::fprintf(stderr, "make_golden: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    // Written last, so a run that stops at an unwritable image leaves fonts.sum as it was; the
    // test's >> ignores the newline.
    std::ofstream sum(std::string(argv[1]) + "/fonts.sum");
    sum << font_digest() << "\n";
    return sum ? 0 : 1;
}
