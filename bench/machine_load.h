// The machine's load, printed beside a bench's figures so that a reader can
// tell figures taken on a busy machine.
#pragma once

#include <cstdio>
#include <string>

// The three load averages as /proc/loadavg gives them, or "?" where it
// cannot be read.  Changes nothing.
inline std::string load_average() {
    char buf[128] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}
