// What a frontend pays, at every keyboard poll, to learn that the screen
// has not changed: the hosts' rule (plat_frame_due: the video version
// against the frame shown last), or a compare of the whole 16 KiB video
// memory against a copy of that frame (equal copies: the compare runs to
// the end, as it does on an idle screen).  Prints the time of one look
// of each and what it costs an idle page, which looks twice a poll (for a
// key, then in its wait) at 200 polls a second.  Self-contained, so that
// the same source runs natively and as WebAssembly (bench/change_rule/run.sh).
//
//     change_rule_bench [LOOKS]      (default 2,000,000)
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned char video[VIDEO_MEMORY_SIZE];
unsigned char shown_copy[VIDEO_MEMORY_SIZE];
volatile unsigned long video_version = 1;
const double PAGE_LOOKS_A_SECOND = 400;

// plat_frame_due's work, out of line as it is for its callers.
__attribute__((noinline)) int frame_due(const plat_shown_frame* shown) {
    return !shown->valid || shown->version != video_version;
}

__attribute__((noinline)) int memory_differs(const unsigned char* a, const unsigned char* b) {
    // The compiler must not keep one answer for every look.
    asm volatile(""
                 :
                 : "r"(a), "r"(b)
                 : "memory");
    return std::memcmp(a, b, VIDEO_MEMORY_SIZE) != 0;
}

double now_ns() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    long looks = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (looks < 20)
        looks = 20;
    for (int i = 0; i < VIDEO_MEMORY_SIZE; i++)
        video[i] = shown_copy[i] = (unsigned char)(i * 37);
    plat_shown_frame shown = {1, 1};
    long due = 0;

    double t0 = now_ns();
    for (long i = 0; i < looks; i++)
        due += frame_due(&shown);
    const double rule_ns = (now_ns() - t0) / looks;

    const long compares = looks / 20;
    t0 = now_ns();
    for (long i = 0; i < compares; i++)
        due += memory_differs(video, shown_copy);
    const double compare_ns = (now_ns() - t0) / compares;

    std::printf("the version rule: %9.2f ns a look, %.5f%% of a core at an idle page's %.0f looks a second\n",
                rule_ns, rule_ns * PAGE_LOOKS_A_SECOND / 1e7, PAGE_LOOKS_A_SECOND);
    std::printf("16 KiB compare:   %9.2f ns a look, %.5f%% of a core at an idle page's %.0f looks a second\n",
                compare_ns, compare_ns * PAGE_LOOKS_A_SECOND / 1e7, PAGE_LOOKS_A_SECOND);
    return due != 0;
}
