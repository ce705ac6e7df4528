// What the viewer prints in text mode, as the tests expect it.
#pragma once
#include <cctype>
#include <string>

#include "kalmor_version.h"

// The wait line printed before the graphics screen opens, and the exit
// line printed last by a run that ends normally.
const std::string wait_banner = "\n\n\n\n       Wait... ^^;\n";
const std::string exit_banner = "kalmor dictionary for 200LX  Ver " KALMOR_VERSION "\n";

// Whether text is exactly the fatal error message of a failed allocation,
// "\n\n Error N (  )\n\n" (the text between the brackets empty); N, an
// optional minus and one or more digits, goes to *code.
inline bool fatal_allocation_message(const std::string& text, int* code) {
    const std::string head = "\n\n Error ", tail = " (  )\n\n";
    if (text.size() < head.size() + tail.size() + 1) return false;
    if (text.compare(0, head.size(), head) != 0) return false;
    if (text.compare(text.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string number = text.substr(head.size(), text.size() - head.size() - tail.size());
    size_t first_digit = (number[0] == '-') ? 1 : 0;
    if (first_digit == number.size() || number.size() > 9) return false;
    for (size_t i = first_digit; i < number.size(); i++)
        if (!std::isdigit((unsigned char)number[i])) return false;
    *code = std::stoi(number);
    return true;
}
