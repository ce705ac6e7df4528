// Counts the host calls the file layer makes, by swapping every entry of
// its table (platform/host_calls.h) for one that counts and then calls
// what the entry held.  While one of these lives, no other swap may be
// made; it puts the table back as it found it.
#pragma once

#include "platform/host_calls.h"

class host_call_counts {
public:
    host_call_counts();
    ~host_call_counts();
    host_call_counts(const host_call_counts&) = delete;
    host_call_counts& operator=(const host_call_counts&) = delete;
    // All calls since construction, or since the last zero.
    long total() const;
    // The calls of the entry of that name.
    long of(const char* name) const;
    // Names and counts of the calls made, for a failure message.
    const char* list() const;
    void zero();

private:
    host_calls_rec saved_;
};
