// Every allocation of a viewer run failing in turn, and reads failing
// anywhere in a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/leak_checker.h"
#include "tests/support/screen_text.h"
#include "tests/support/viewer_console.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/viewer.h"

using namespace keys;

namespace {

// A run through every path that allocates: Hangul typed and looked
// up, every way of paging and moving, help, the history picker with each
// of its keys and a word taken from it, the status line redrawn while
// idle, a word that is edited, not found, then Esc.
void push_run() {
    const uint16_t F2_ = F2;
    headless_push_key(F2_);
    headless_push_text("tkwjs");  // 사전
    headless_push_key(ENTER);
    headless_push_key(RIGHT);
    headless_push_key(DOWN);
    headless_push_key(UP);
    headless_push_key(UP);
    headless_push_key(F2_);
    headless_push_text("long");
    headless_push_key(ENTER);
    for (int i = 0; i < 4; i++) headless_push_key(RIGHT);  // the last one past the end
    headless_push_key(LEFT);
    headless_push_key(F1);
    headless_push_key(DOWN);  // any key closes the help
    headless_push_key(F3);
    for (uint16_t k : {DOWN, END, HOME, UP, DOWN}) headless_push_key(k);
    headless_push_key(ENTER);  // takes a word from the history
    headless_push_key(ENTER);  // and looks it up
    headless_push_key(F3);
    headless_push_key(ESC);   // leaves the picker
    headless_push_idle(450);  // two status line redraws
    headless_push_text("zzq");
    headless_push_key(BACKSPACE);
    headless_push_key(ENTER);
    headless_push_key(DOWN);
    headless_push_key(ESC);
}

// With english_only the pages are drawn by draw_ascii_text: a short
// run through the look-up and paging is enough to reach its copy.
void push_short_run() {
    headless_push_text("long");
    headless_push_key(ENTER);
    headless_push_key(RIGHT);
    headless_push_key(ESC);
}

struct fault_case {
    const char* name;
    const char* config;   // nullptr: no configuration file
    void (*push_keys)();  // the keys of the run
    int windows;          // pop-up windows the run opens
};

// A case prints as its name.
void PrintTo(const fault_case& c, std::ostream* os) { *os << c.name; }

class AllocationFaults : public ViewerTest, public ::testing::WithParamInterface<fault_case> {};

}  // namespace

// The Nth allocation fails, for N = 1, 2, ... until a run gets through
// with the fault unused: every run ends either normally or with the
// fatal message of the allocation that failed, status 1, in text mode,
// the wait line before it and nothing after it.
TEST_P(AllocationFaults, EachAllocationFailingEndsWithItsCode) {
    write_dictionary(sample_entries());
    if (GetParam().config) write_config(GetParam().config);
    std::map<int, int> sites;  // fatal code -> allocations failed with it
    long n = 1;
    for (;; n++) {
        ASSERT_LT(n, 20000) << "the run never got through";
        headless_install();
        reset_viewer();
        GetParam().push_keys();
        plat_fail_alloc_at(n);
        leak_checker(false);
        const int status = headless_run(kalmor_main);
        leak_checker(true);
        const long calls = plat_alloc_calls();
        plat_reset_faults();
        ASSERT_EQ(plat_video_mode(), 3) << n;
        ASSERT_TRUE(plat_video_guard_intact()) << n;
        const std::string& out = headless_console();
        ASSERT_EQ(out.compare(0, wait_banner.size(), wait_banner), 0) << n;
        const std::string rest = out.substr(wait_banner.size());
        if (status == 0) {
            EXPECT_EQ(rest, exit_banner) << n;
            EXPECT_LT(calls, n) << "the run ended normally although allocation " << n << " failed";
            break;
        }
        ASSERT_EQ(status, 1) << n;
        int code = 0;
        ASSERT_TRUE(fatal_allocation_message(rest, &code)) << n << ": [" << rest << "]";
        EXPECT_EQ(calls, n) << "the run went on after allocation " << n << " failed";
        sites[code]++;
    }
    headless_install();
    reset_viewer();
    GetParam().push_keys();
    EXPECT_EQ(headless_run(kalmor_main), 0);
    reset_viewer();
    std::string summary;
    for (const auto& s : sites) summary += " " + std::to_string(s.first) + ":" + std::to_string(s.second);
    printf("[ sites    ] %s: %ld allocations, by fatal code:%s\n", GetParam().name, n - 1, summary.c_str());
    EXPECT_EQ(sites.size(), GetParam().windows ? 5u : 3u);  // no other code
    EXPECT_EQ(sites[98], 30);                               // the history slots
    EXPECT_EQ(sites[90], GetParam().windows);               // each window's record,
    EXPECT_EQ(sites[91], GetParam().windows);               // then its saved cells
    EXPECT_GT(sites[998], 0);
    EXPECT_GT(sites[997], 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, AllocationFaults,
                         ::testing::Values(fault_case{"every_path", nullptr, push_run, 3},
                                           fault_case{"english_only", "\xbf\xb5\xbe\xee\xb8\xf0\xb5\xe5=\"on\"\r\n",
                                                      push_short_run, 0}),
                         [](const ::testing::TestParamInfo<fault_case>& i) { return std::string(i.param.name); });

// Reads failing after any number of bytes, in the configuration or the
// dictionary files, read as the end of the file: the run goes on and
// ends normally.
TEST_F(ViewerTest, ReadsFailingAnywhereEndTheFileAndNothingElse) {
    write_dictionary(sample_entries());
    write_config("\xba\xd0\xb8\xae\xb9\xae\xc0\xda = \"/\"\r\n\xbf\xb5\xbe\xee\xb8\xf0\xb5\xe5 = \"OFF\"\r\n");
    for (long budget : {1L, 2L, 10L, 20L, 30L, 37L, 38L, 45L, 60L, 100L, 200L, 500L, 1000L, 5000L}) {
        SCOPED_TRACE(budget);
        headless_install();
        reset_viewer();
        push_run();
        plat_fail_read_after(budget);
        const int status = headless_run(kalmor_main);
        plat_reset_faults();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(headless_console(), wait_banner + exit_banner);
        EXPECT_EQ(plat_video_mode(), 3);
    }
    reset_viewer();
}
