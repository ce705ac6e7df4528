// The headless backend as tests of the viewer use it: scripted keys with
// shift flags and idle gaps, the end of the script, exits caught by
// headless_run, the captured console, the fixed clock and the PBM dump.
#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

TEST(Headless, KeysComeAsBytesWithTheirShiftFlags) {
    headless_install();
    headless_push_key('a');
    // Codes from 255 up are read as two bytes, 0 and then the code less 255. Here 327 - 255 = 72,
    // and both bytes report the flags 2.
    headless_push_key(327, 2);  // Up, left Shift held
    headless_push_key(0xB0, 1);
    headless_push_text("x\x1b");
    // 255 already splits, into 0 and 255 - 255 = 0, which gives the last two rows of expect; 0xB0
    // above stays one byte.
    headless_push_key(255);  // scan code 0

    const int expect[][2] = {{'a', 0}, {0, 2}, {72, 2}, {0xB0, 1}, {'x', 0}, {27, 0}, {0, 0}, {0, 0}};
    for (const auto& e : expect) {
        ASSERT_TRUE(plat_key_waiting());
        EXPECT_EQ(plat_read_key_byte(), e[0]);
        EXPECT_EQ(plat_shift_flags(), e[1]);
    }
    EXPECT_FALSE(plat_key_waiting());
    EXPECT_TRUE(plat_input_ended());
    // With the script used up a read gives -1, which stays distinct from the 0 byte that begins a
    // split key.
    EXPECT_EQ(plat_read_key_byte(), -1);
    EXPECT_EQ(plat_wait_key(), -1);
}

// A wait through several polls takes the scripted empty polls as the same
// number of looks would, and never a key's place.
TEST(Headless, WaitsThroughPollsTakeTheScriptedGaps) {
    headless_install();
    headless_push_idle(10);
    headless_push_key('a');
    headless_push_idle(2);
    headless_push_idle(2);

    // This look takes the first of the ten empty polls. The wait after it counts that poll again
    // and takes three new ones, so it returns 4 and the total is 4, not 5.
    EXPECT_FALSE(plat_key_waiting());
    EXPECT_EQ(plat_idle_polls(4), 4) << "the poll reported and three more";
    EXPECT_EQ(headless_empty_polls(), 4);
    EXPECT_FALSE(plat_key_waiting());
    // The look before this was poll 5; the wait counts it and takes the five left, returning 6 and
    // bringing the total to 10. The limit of 100 is not reached because 'a' comes next.
    EXPECT_EQ(plat_idle_polls(100), 6) << "the key ends the wait";
    EXPECT_EQ(headless_empty_polls(), 10);
    ASSERT_TRUE(plat_key_waiting());
    EXPECT_EQ(plat_read_key_byte(), 'a');
    EXPECT_FALSE(plat_key_waiting());
    // The look above took poll 11, and a limit of 0 reports that one without taking more. The next
    // wait counts it once more and takes polls 12 to 14, hence 4.
    EXPECT_EQ(plat_idle_polls(0), 1) << "one poll at least";
    EXPECT_EQ(plat_idle_polls(100), 4) << "gaps in a row are one wait";
    EXPECT_EQ(headless_empty_polls(), 14);
    EXPECT_TRUE(plat_input_ended());
}

TEST(Headless, IdleGapsAreEmptyPollsBeforeTheNextKey) {
    headless_install();
    headless_push_key('a');
    headless_push_idle(3);
    headless_push_key('b');
    headless_push_idle(2);

    ASSERT_TRUE(plat_key_waiting());
    EXPECT_EQ(plat_read_key_byte(), 'a');
    for (int i = 0; i < 3; i++) {
        EXPECT_FALSE(plat_key_waiting()) << i;
        EXPECT_FALSE(plat_input_ended());
    }
    EXPECT_EQ(headless_empty_polls(), 3);
    ASSERT_TRUE(plat_key_waiting());
    EXPECT_EQ(plat_read_key_byte(), 'b');
    // A gap at the end of the script still passes before input ends.
    EXPECT_FALSE(plat_input_ended());
    EXPECT_FALSE(plat_key_waiting());
    EXPECT_FALSE(plat_key_waiting());
    EXPECT_TRUE(plat_input_ended());
    EXPECT_EQ(headless_empty_polls(), 5);

    // plat_wait_key polls through a gap.
    headless_push_idle(7);
    // 314 - 255 = 59, so the key is read as 0 and then 59. The first wait goes through the seven
    // empty polls and the second takes none, which makes the total 5 + 7 = 12.
    headless_push_key(314);
    EXPECT_EQ(plat_wait_key(), 0);
    EXPECT_EQ(plat_wait_key(), 59);
    EXPECT_EQ(headless_empty_polls(), 12);
}

void exits_with_7() {
    plat_console_puts("\xc7\xd1 bye");
    plat_exit(7);
}
void exits_with_0() { plat_exit(0); }
void returns() { plat_console_clear(); }
// The 42 is reached only if the inner run returns 7 to this function instead of unwinding to the
// outer run.
void nested() {
    // An inner run catches its own exit; the outer one goes on.
    if (headless_run(exits_with_7) == 7) plat_exit(42);
}

TEST(Headless, RunCatchesTheExitStatus) {
    headless_install();
    EXPECT_EQ(headless_run(exits_with_7), 7);
    EXPECT_EQ(headless_console(), "\xc7\xd1 bye");  // KS bytes, not transcoded
    EXPECT_EQ(headless_run(exits_with_0), 0);
    // A function that returns without calling plat_exit gives -1, so it can't be confused with an
    // exit status of 0.
    EXPECT_EQ(headless_run(returns), -1);
    EXPECT_EQ(headless_console_clears(), 1);
    headless_clear_console();
    EXPECT_EQ(headless_console(), "");
    EXPECT_EQ(headless_run(nested), 42);
}

TEST(HeadlessDeathTest, ExitOutsideARunEndsTheProcess) {
    // The block runs in a child process, since an exit with no headless_run around it would end
    // the test program too. The empty pattern accepts whatever the child writes to standard error.
    EXPECT_EXIT({
        headless_install();
        plat_exit(3);
    },
                ::testing::ExitedWithCode(3), "");
}

TEST(Headless, InstallResetsClockVideoAndFaults) {
    headless_install();
    int h, m, s;
    plat_time_of_day(&h, &m, &s);
    // The time is packed as hhmmss to compare it in one go: 12:00:00 gives 120000, the clock's
    // value after each install.
    EXPECT_EQ(h * 10000 + m * 100 + s, 120000);
    headless_set_time(23, 59, 58);
    plat_time_of_day(&h, &m, &s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 235958);

    plat_set_video_mode(6);
    EXPECT_EQ(plat_video_mode(), 6);
    plat_video_memory()[100] = 0xFF;
    plat_free(plat_alloc(1));
    // This failure is left armed and the key below unread. After the second install an allocation
    // must succeed and the input must be at its end, so install has to drop both.
    plat_fail_alloc_at(1);
    headless_push_key('q');

    headless_install();
    EXPECT_EQ(plat_video_mode(), 3);
    EXPECT_EQ(plat_video_memory()[100], 0);
    EXPECT_EQ(plat_alloc_calls(), 0);
    void* p = plat_alloc(1);
    EXPECT_NE(p, nullptr);
    plat_free(p);
    EXPECT_TRUE(plat_input_ended());
    plat_time_of_day(&h, &m, &s);
    EXPECT_EQ(h * 10000 + m * 100 + s, 120000);
    EXPECT_STREQ(plat_current_backend()->name, "headless");
}

TEST(Video, ModeSixClearsAndTheGuardsSeeStrayWrites) {
    headless_install();
    unsigned char* vm = plat_video_memory();
    vm[0] = vm[VIDEO_MEMORY_SIZE - 1] = 0x5A;
    plat_set_video_mode(3);
    EXPECT_EQ(vm[0], 0x5A);  // text mode leaves the buffer alone
    plat_set_video_mode(6);
    EXPECT_EQ(vm[0], 0);
    EXPECT_EQ(vm[VIDEO_MEMORY_SIZE - 1], 0);
    EXPECT_TRUE(plat_video_guard_intact());
    // The offsets are the nearest and farthest bytes of a 4096-byte stretch on each side of the
    // video memory, so a guard shorter than that fails here.
    for (int at : {-1, -4096, VIDEO_MEMORY_SIZE, VIDEO_MEMORY_SIZE + 4095}) {
        unsigned char keep = vm[at];
        // Flipping a bit changes the byte whatever the guard holds; a fixed value could happen to
        // equal it. Putting the old byte back lets the next offset start from an intact guard.
        vm[at] ^= 0x10;
        EXPECT_FALSE(plat_video_guard_intact()) << at;
        vm[at] = keep;
        EXPECT_TRUE(plat_video_guard_intact()) << at;
    }
}

TEST(Headless, PbmImageOfTheBankedVideoMemory) {
    headless_install();
    plat_set_video_mode(6);
    unsigned char* vm = plat_video_memory();
    vm[0x2000 + 1 * 80 + 1] = 0x40;  // pixel (9, 3): odd line, second bank
    vm[99 * 80 + 79] = 0x01;         // pixel (639, 198)
    temp_folder folder;
    ASSERT_EQ(headless_write_pbm((folder / "screen.pbm").c_str()), 0);
    std::string img = read_file(folder / "screen.pbm");
    std::string header = "P4\n640 200\n";
    ASSERT_EQ(img.size(), header.size() + 200 * 80);
    EXPECT_EQ(img.substr(0, header.size()), header);
    std::string rows = img.substr(header.size());
    for (size_t i = 0; i < rows.size(); i++) {
        // The image has the lines in screen order with the banks merged, so the two bytes set
        // above must turn up at 3 * 80 + 1 = 241 and 198 * 80 + 79 = 15919, and the rest must be
        // 0.
        unsigned char expect = i == 3 * 80 + 1 ? 0x40 : i == 198 * 80 + 79 ? 0x01
                                                                           : 0;
        ASSERT_EQ((unsigned char)rows[i], expect) << "row " << i / 80 << " byte " << i % 80;
    }
    EXPECT_EQ(headless_write_pbm("no/such/folder/x.pbm"), -1);
}

}  // namespace
