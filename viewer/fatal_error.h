// The viewer's one failure exit.
#pragma once
#include <cstdint>

[[noreturn]] void fatal_error(int16_t code, const char* text);
