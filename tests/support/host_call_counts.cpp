/*
 * Puts a counting function in front of each entry of the host_calls table and restores the table
 * on destruction. HOST_CALLS is expanded once into slot numbers and once into the swaps, so a name
 * and its counter stay paired. The counters and the saved targets are static, not held by the
 * object.
 */
#include "tests/support/host_call_counts.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

enum host_call_index {
#define HOST_CALL_INDEX(name, host, ret, params) INDEX_##name,
    HOST_CALLS(HOST_CALL_INDEX)
#undef HOST_CALL_INDEX
        HOST_CALL_SLOTS
};

// Atomic: the file layer's helper thread makes calls too.
std::atomic<long> counts[HOST_CALL_SLOTS];

template <int I, class F>
struct counter;

template <int I, class R, class... A>
struct counter<I, R (*)(A...)> {
    static R (*next)(A...);
    static R call(A... a) {
        counts[I]++;
        return next(a...);
    }
};

template <int I, class R, class... A>
R (*counter<I, R (*)(A...)>::next)
(A...) = nullptr;

}  // namespace

// A second object made while one lives would store call as its own next and recurse without end.
host_call_counts::host_call_counts() : saved_(host_calls) {
    zero();
#define HOST_CALL_SWAP(name, host, ret, params)                               \
    counter<INDEX_##name, decltype(host_calls.name)>::next = host_calls.name; \
    host_calls.name = counter<INDEX_##name, decltype(host_calls.name)>::call;
    HOST_CALLS(HOST_CALL_SWAP)
#undef HOST_CALL_SWAP
}

host_call_counts::~host_call_counts() { host_calls = saved_; }

void host_call_counts::zero() {
    for (auto& c : counts) c = 0;
}

long host_call_counts::total() const {
    long n = 0;
    for (auto& c : counts) n += c;
    return n;
}

// Relies on host_call_entries having the order of HOST_CALLS; an unknown name gives -1, not 0.
long host_call_counts::of(const char* name) const {
    for (size_t i = 0; i < host_call_count; i++)
        if (std::strcmp(host_call_entries[i].name, name) == 0) return counts[i];
    return -1;
}

const char* host_call_counts::list() const {
    // Static, so the returned pointer holds until the next call of list.
    static std::string text;
    text.clear();
    for (size_t i = 0; i < host_call_count; i++)
        if (counts[i] > 0) text += std::string(host_call_entries[i].name) + " " + std::to_string(counts[i]) + "; ";
    return text.c_str();
}
