// The search history and the F3 picker over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/support/screen_text.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/help_history.h"

using namespace keys;

namespace {

// Runs the history functions without the viewer: SetUp gives each slot its own buffer, so a test
// can call add_to_history directly and compare the whole array through slots().
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the allocations: a fault still armed from an earlier test could otherwise
        // hit one of them.
        plat_reset_faults();
        reset_history();
        // The loop variable is a reference to the pointer, so the assignment lands in
        // search_history itself and not in a copy.
        for (char*& slot : search_history) {
            slot = static_cast<char*>(plat_alloc(HISTORY_SLOT_SIZE));
            // Ends the string at once: slots() reads up to the terminator, and an unused slot has
            // to compare equal to an empty std::string.
            slot[0] = '\0';
        }
    }
    void TearDown() override { reset_history(); }
    static std::vector<std::string> slots() {
        std::vector<std::string> v;
        for (char* slot : search_history) v.push_back(slot);
        return v;
    }
    static std::string word(int i) {
        char w[8];
        std::snprintf(w, sizeof w, "W%02d", i);
        return w;
    }
};

}  // namespace

TEST_F(HistoryTest, WordsFillSlotsInOrderAndRepeatsChangeNothing) {
    for (int i = 0; i < 5; i++) add_to_history(word(i).c_str());
    add_to_history("");
    add_to_history(word(2).c_str());
    add_to_history(word(5).c_str());
    // Starts as all empty strings, so the comparison also proves that the empty word and the
    // repeated W02 took no slot: W05 lands in slot 5, and the slots after it stay empty.
    std::vector<std::string> expect(HISTORY_SLOTS);
    for (int i = 0; i < 6; i++) expect[i] = word(i);
    EXPECT_EQ(slots(), expect);
}

TEST_F(HistoryTest, FullListTakesANewWordAtSlotZeroAndDropsTheLast) {
    for (int i = 0; i < HISTORY_SLOTS; i++) add_to_history(word(i).c_str());
    add_to_history(word(29).c_str());  // already there: nothing moves
    add_to_history(word(0).c_str());
    add_to_history("NEW");
    std::vector<std::string> expect = {"NEW"};
    // Stops one short of the slot count: NEW pushes each word up by one slot, and the word that
    // was last, W29, falls out.
    for (int i = 0; i < HISTORY_SLOTS - 1; i++) expect.push_back(word(i));
    EXPECT_EQ(slots(), expect);
}

// Two words in the history: the picker's first screen, End, Down at the
// last word, Enter.
TEST_F(ViewerTest, PickerOverTwoWords) {
    // The keys and looks are queued here and played by run(); the first argument of cells,
    // reversed and row is the look's number, counted from 0.
    write_dictionary(sample_entries());
    type("apple");
    key(ENTER);
    type("book");
    key(ENTER);
    key(F3);
    look();
    key(END);
    look();
    key(DOWN);
    look();
    key(ENTER);
    look();
    // The Enter before this one only copies BOOK to the search line (look 3); this one searches
    // for it (look 4).
    key(ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(cells(0, 4, 2, 79), "╓" + repeat("─", 76) + "╖");
    EXPECT_EQ(cells(0, 5, 2, 79), "║ APPLE" + spaces(70) + "║");
    EXPECT_EQ(cells(0, 6, 4, 8), "BOOK ");
    EXPECT_EQ(cells(0, 7, 4, 8), spaces(5));
    EXPECT_TRUE(reversed(0, 5, 4, 8));
    EXPECT_FALSE(reversed(0, 5, 9, 9));
    EXPECT_FALSE(reversed(0, 6, 4, 8));
    EXPECT_EQ(cells(0, 8, 2, 79), "╙" + repeat("─", 76) + "╜");

    EXPECT_FALSE(reversed(1, 5, 4, 8));
    // Column 8 is the blank after BOOK, so the bar is not cut to the length of the word it stands
    // on.
    EXPECT_TRUE(reversed(1, 6, 4, 8));
    EXPECT_FALSE(reversed(1, 7, 4, 8));
    EXPECT_EQ(looks[1], looks[2]);

    EXPECT_EQ(row(3, 1), "검색단어  : BOOK_");
    EXPECT_EQ(row(3, 4), "╓" + repeat("─", 78) + "╖");  // the window is closed
    EXPECT_EQ(row(4, 3), "찾은 단어 : BOOK");
}

TEST_F(ViewerTest, PickerEscapeKeepsTheTypedWord) {
    write_dictionary(sample_entries());
    type("apple");
    key(ENTER);
    type("ab");
    key(F3);
    key(ESC);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 1), "검색단어  : ab_");
}

// Enter on an empty history chooses nothing: the typed word stays, as
// after Esc, also after End has moved the bar.
TEST_F(ViewerTest, PickerEnterOnAnEmptyHistoryKeepsTheTypedWord) {
    write_dictionary(sample_entries());
    type("ab");
    key(F3);
    key(ENTER);
    look();
    // Typed after the first picker has closed: abc in the second look shows that the kept word can
    // still be extended.
    type("c");
    key(F3);
    key(END);
    key(ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 1), "검색단어  : ab_");
    EXPECT_EQ(row(1, 1), "검색단어  : abc_");
}

TEST_F(ViewerTest, PickerOnAnEmptyHistoryEndStaysOnItemZero) {
    write_dictionary(sample_entries());
    key(F3);
    key(END);
    look();
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    for (int l = 0; l < 2; l++) {
        EXPECT_TRUE(reversed(l, 5, 4, 4)) << l;
        EXPECT_FALSE(reversed(l, 6, 4, 4)) << l;
        EXPECT_FALSE(reversed(l, 7, 4, 4)) << l;
    }
}

// 32 words searched: the history holds W31, W30, W00 ... W27.
TEST_F(ViewerTest, PickerScrollsAFullHistory) {
    write_dictionary(sample_entries());
    // With 30 slots, w00 to w29 fill the list; w30 then enters at slot 0 and drops W29, and w31
    // does the same and drops W28.
    for (int i = 0; i < 32; i++) {
        char w[8];
        std::snprintf(w, sizeof w, "w%02d", i);
        type(w);
        key(ENTER);
    }
    key(F3);
    look();  // 0
    key(DOWN);
    key(DOWN);
    look();  // 1: bar on row 2, item 2
    // The bar is already on the last of the three rows, so the list moves under it: item 3, W01,
    // comes into view.
    key(DOWN);
    look();  // 2: scrolled by one
    // The last item is number 29. Behind W31 and W30, word k is item k + 2, so the bar ends on W27
    // with W25 and W26 above it.
    key(END);
    look();  // 3
    key(DOWN);
    look();  // 4: nothing changes
    key(HOME);
    look();  // 5
    key(UP);
    look();  // 6: nothing changes
    key(DOWN);
    key(UP);
    look();  // 7
    key(ESC);
    ASSERT_EQ(run(), 0);
    auto shows = [&](int l, const char* a, const char* b, const char* c, int bar) {
        const char* items[3] = {a, b, c};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(cells(l, 5 + i, 4, 6), items[i]) << "look " << l << " row " << i;
            // Compares with i == bar instead of testing the bar's row alone, so a second
            // highlighted row would fail too.
            EXPECT_EQ(reversed(l, 5 + i, 4, 6), i == bar) << "look " << l << " row " << i;
        }
    };
    shows(0, "W31", "W30", "W00", 0);
    shows(1, "W31", "W30", "W00", 2);
    shows(2, "W30", "W00", "W01", 2);
    shows(3, "W25", "W26", "W27", 2);
    EXPECT_EQ(looks[3], looks[4]);
    shows(5, "W31", "W30", "W00", 0);
    EXPECT_EQ(looks[5], looks[6]);
    shows(7, "W31", "W30", "W00", 0);
}
