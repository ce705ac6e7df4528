// A run ended by fatal_error leaves the working copies and windows it was
// using: the real program gives them back by ending.  Tests that make runs
// end that way allocate with the leak checker looking away, and check a
// clean run of the same keys with it looking.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KALMOR_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALMOR_LEAK_CHECKER 1
#endif
#endif
#ifdef KALMOR_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

inline void leak_checker(bool on) {
#ifdef KALMOR_LEAK_CHECKER
    if (on) __lsan_enable();
    else __lsan_disable();
#else
    (void)on;
#endif
}
