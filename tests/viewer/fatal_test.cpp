// The fatal error exit: missing files and every allocation that can fail.
#include <gtest/gtest.h>

#include <set>

#include "platform/headless.h"
#include "platform/host_messages.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/leak_checker.h"
#include "tests/support/screen_text.h"
#include "tests/support/viewer_console.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/viewer.h"

using namespace keys;

TEST_F(ViewerTest, MissingFilesEndWithTheirCodes) {
    // Standard error gets one more line: the host path tried, the reason,
    // and how to make the file.
    const struct {
        const char* name;
        bool text, index;
        const char* message;
        const char* file;
        const char* how;
    } cases[] = {
        {"no text file", false, true, "\n\n Error 1 (  )\n\n", "kalmor.txt", "kalmprep"},
        {"no index file", true, false, "\n\n Error 3 ( a:\\kalmor\\kalmor.idx )\n\n", "kalmor.idx", "kalmidx"},
        {"neither", false, false, "\n\n Error 1 (  )\n\n", "kalmor.txt", "kalmprep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        headless_install();
        reset_viewer();
        write_dictionary(sample_entries());
        if (!c.text) remove_file("kalmor.txt");
        if (!c.index) remove_file("kalmor.idx");
        EXPECT_EQ(headless_run(kalmor_main), 1);
        EXPECT_EQ(headless_console(), wait_banner + c.message);
        EXPECT_EQ(plat_video_mode(), 3);
        std::string report = plat_report_pending();
        std::string want = "kalmor: cannot open " + folder.path() + "/kalmor/" + c.file + " (No such file or directory); ";
        EXPECT_EQ(report.substr(0, want.size()), want);
        EXPECT_NE(report.find(c.how), std::string::npos) << report;
    }
}

// Fails the Nth allocation for N = 1, 2, ... over a run that uses
// every allocating path, until a run gets through: each run ends either
// normally or with the fatal message of the allocation that failed, in
// text mode.
TEST_F(ViewerTest, EveryAllocationFailureEndsWithItsCode) {
    write_dictionary(sample_entries());
    std::vector<int> codes;
    bool finished = false;
    for (long n = 1; n < 5000 && !finished; n++) {
        headless_install();
        reset_viewer();
        type("long");
        key(ENTER);
        key(RIGHT);
        key(F1);
        key(ESC);
        type("x");
        key(F3);
        key(DOWN);
        key(ESC);
        key(ESC);
        plat_fail_alloc_at(n);
        leak_checker(false);  // a fatal run keeps what it was using
        int status = headless_run(kalmor_main);
        leak_checker(true);
        ASSERT_EQ(plat_video_mode(), 3) << n;
        const std::string& out = headless_console();
        ASSERT_EQ(out.compare(0, wait_banner.size(), wait_banner), 0) << n;
        std::string rest = out.substr(wait_banner.size());
        if (status == 0) {
            EXPECT_EQ(rest, exit_banner) << n;
            finished = true;
            break;
        }
        ASSERT_EQ(status, 1) << n;
        int code = 0;
        ASSERT_TRUE(fatal_allocation_message(rest, &code)) << n << ": [" << rest << "]";
        codes.push_back(code);
    }
    plat_reset_faults();  // the last run left its fault armed
    ASSERT_TRUE(finished);
    ASSERT_GE(codes.size(), 31u);
    EXPECT_EQ(codes[0], 998);                                    // the title line's draw_text
    for (int i = 1; i <= 30; i++) EXPECT_EQ(codes[i], 98) << i;  // the 30 history slots
    EXPECT_EQ(std::set<int>(codes.begin(), codes.end()), (std::set<int>{90, 91, 98, 997, 998}));
    int windows = 0;
    for (size_t i = 0; i < codes.size(); i++)
        if (codes[i] == 90) {
            windows++;
            ASSERT_LT(i + 1, codes.size());
            EXPECT_EQ(codes[i + 1], 91);  // the record, then its cell buffer
        }
    EXPECT_EQ(windows, 2);  // the help window and the history window
}
