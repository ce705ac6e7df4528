// The command loop end to end: look-ups, moving, paging, help, the
// screen's fixed lines and the shut-down.
#include <gtest/gtest.h>

#include "platform/headless.h"
#include "tests/support/screen_text.h"
#include "tests/support/viewer_console.h"
#include "tests/viewer/viewer_fixture.h"

using namespace keys;

namespace {

const std::string frame_top = "╓" + repeat("─", 78) + "╖";
const std::string frame_bottom = "╙" + repeat("─", 78) + "╜";
const std::string box_blank = "║" + spaces(78) + "║";

std::string box_row(const std::string& text) {
    // text is ASCII here, one cell a byte
    return "║" + text + spaces(78 - (int)text.size()) + "║";
}

}  // namespace

TEST_F(ViewerTest, LookUpFoundShowsWordHeadwordAndFirstPage) {
    write_dictionary(sample_entries());
    type("book");
    key(ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 1), "검색단어  : _");
    EXPECT_EQ(row_full(0, 2), "찾는 단어 : BOOK" + spaces(64));
    EXPECT_EQ(row(0, 3), "찾은 단어 : BOOK");
    EXPECT_EQ(row_full(0, 4), frame_top);
    EXPECT_EQ(row_full(0, 5), box_row("thing to read"));
    for (int r = 6; r <= 9; r++) EXPECT_EQ(row_full(0, r), box_blank) << r;
    EXPECT_EQ(row_full(0, 10), frame_bottom);
}

TEST_F(ViewerTest, NearestKeepsItsLabelThroughUpAndDownUntilTheNextEnter) {
    write_dictionary(sample_entries());
    type("bz");
    key(ENTER);
    look();
    type("xy");  // a word typed before Up is shown and recorded as typed
    key(UP);
    look();
    key(DOWN);
    look();
    type("  apple ");
    key(ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 2), "찾는 단어 : BZ");
    EXPECT_EQ(row(0, 3), "근접 단어 : BOOK");
    EXPECT_EQ(row(1, 2), "찾는 단어 : xy");
    EXPECT_EQ(row(1, 3), "근접 단어 : APPLE");
    EXPECT_EQ(row_full(1, 5), box_row("a fruit"));
    EXPECT_EQ(row(2, 2), "찾는 단어 :");
    EXPECT_EQ(row(2, 3), "근접 단어 : BOOK");
    EXPECT_EQ(row(3, 2), "찾는 단어 : APPLE");
    EXPECT_EQ(row(3, 3), "찾은 단어 : APPLE");
}

TEST_F(ViewerTest, UpAsFirstCommandRedrawsAnEmptyEntry) {
    write_dictionary(sample_entries());
    key(UP);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 2), "찾는 단어 :");
    EXPECT_EQ(row(0, 3), "찾은 단어 :");
    for (int r = 5; r <= 9; r++) EXPECT_EQ(row_full(0, r), box_blank) << r;
    EXPECT_EQ(row_full(0, 4), frame_top);
}

TEST_F(ViewerTest, DownAsFirstCommandShowsEntryOne) {
    write_dictionary(sample_entries());
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : BOOK");
    EXPECT_EQ(row_full(0, 5), box_row("thing to read"));
}

TEST_F(ViewerTest, HangulTypedInTwoSetFindsTheLastEntryAndDownStaysThere) {
    write_dictionary(sample_entries());
    key(F2);
    look();
    type("tkwjs");  // ㅅ ㅏ ㅈ ㅓ ㄴ: 사전
    key(ENTER);
    look();
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 1), "검색단어  : |");
    EXPECT_EQ(row(1, 2), "찾는 단어 : 사전");
    EXPECT_EQ(row(1, 3), "찾은 단어 : 사전");
    EXPECT_EQ(row(1, 5), "║dictionary 사전" + spaces(63) + "║");
    EXPECT_EQ(row(2, 2), "찾는 단어 :");
    EXPECT_EQ(row(2, 3), "찾은 단어 : 사전");
    EXPECT_EQ(row(2, 5), row(1, 5));
}

TEST_F(ViewerTest, SyllableUnderCompositionIsReversedAfterTheText) {
    write_dictionary(sample_entries());
    key(F2);
    type("tk");  // 사 under composition
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 1), "검색단어  : 사");
    EXPECT_TRUE(reversed(0, 1, 12, 13));
    EXPECT_FALSE(reversed(0, 1, 14, 14));
}

TEST_F(ViewerTest, LeftAndRightPageThroughTheDefinition) {
    write_dictionary(sample_entries());
    type("long");
    key(ENTER);
    look();
    key(RIGHT);
    look();
    key(RIGHT);
    look();
    key(RIGHT);  // past the last page: it stays
    look();
    key(LEFT);
    look();
    key(LEFT);
    key(LEFT);  // on page 0: page 0 again
    look();
    key(RIGHT);
    look();
    ASSERT_EQ(run(), 0);
    auto box_is = [&](int l, char fill, int first_row_cells, int rows_full) {
        for (int r = 5; r <= 9; r++) {
            std::string expect;
            if (r - 5 < rows_full) expect = box_row(std::string(78, fill));
            else if (r - 5 == rows_full) expect = box_row(std::string(first_row_cells, fill));
            else expect = box_blank;
            EXPECT_EQ(row_full(l, r), expect) << "look " << l << " row " << r;
        }
    };
    box_is(0, 'a', 0, 5);
    box_is(1, 'b', 0, 5);
    box_is(2, 'c', 50, 0);
    box_is(3, 'c', 50, 0);
    box_is(4, 'b', 0, 5);
    box_is(5, 'a', 0, 5);
    box_is(6, 'b', 0, 5);  // Left on page 0 kept the page number at 0
}

TEST_F(ViewerTest, MovingToAnEntryWithoutDefinitionBlanksTheBox) {
    write_dictionary(sample_entries());
    type("long");
    key(ENTER);
    key(RIGHT);
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : ZEBRA");
    for (int r = 5; r <= 9; r++) EXPECT_EQ(row_full(0, r), box_blank) << r;
}

TEST_F(ViewerTest, EmptySearchWordShowsTheFirstEntryAsNearest) {
    write_dictionary(sample_entries());
    type("   ");
    key(ENTER);
    look();
    key(F3);
    look();
    key(ESC);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "근접 단어 : APPLE");
    // nothing went into the history: the picker's first row is one blank cell
    EXPECT_EQ(cells(1, 5, 4, 5), "  ");
    EXPECT_TRUE(reversed(1, 5, 4, 4));
    EXPECT_FALSE(reversed(1, 5, 5, 5));
}

TEST_F(ViewerTest, F5EndsEditingAndTypingGoesOn) {
    write_dictionary(sample_entries());
    type("bo");
    key(F5);
    look();
    type("ok");
    key(ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 1), "검색단어  : bo_");
    EXPECT_EQ(row(1, 3), "찾은 단어 : BOOK");
}

TEST_F(ViewerTest, HelpWindowShowsItsLinesAndRestoresTheScreen) {
    write_dictionary(sample_entries());
    type("apple");
    key(ENTER);
    look();
    key(F1);
    look();  // the look key is also the key that closes the window
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(cells(1, 3, 2, 65), "╓" + repeat("─", 62) + "╖");
    EXPECT_EQ(cells(1, 4, 2, 65), "║  <F1> help  <F2> 한글 영문 전환   <F3> 검색 했던 단어 보기   ║");
    EXPECT_EQ(cells(1, 5, 2, 65), "║  <Up> 전 단어 보기  <Dn> 다음 단어 보기" + spaces(22) + "║");
    EXPECT_EQ(cells(1, 6, 2, 65), "║  <-   앞 Page 보기  ->   다음 Page 보기" + spaces(22) + "║");
    EXPECT_EQ(cells(1, 7, 2, 65), "╙" + repeat("─", 62) + "╜");
    EXPECT_EQ(looks[0], looks[2]);
}

TEST_F(ViewerTest, TitleLineIsReversedOnColumnsZeroTo78) {
    write_dictionary(sample_entries());
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row_full(0, 0), "  F1 : 도움말  ESC : Quit  ^^;" + spaces(49) + " ");
    EXPECT_TRUE(reversed(0, 0, 0, 78));
    EXPECT_FALSE(reversed(0, 0, 79, 79));
}

TEST_F(ViewerTest, StatusLineShowsVersionModeAndClock) {
    write_dictionary(sample_entries());
    headless_set_time(14, 3, 7);
    look();  // before the first redraw the row is blank
    headless_push_idle(250);
    look();
    key(F2);
    headless_push_idle(250);
    look();
    ASSERT_EQ(run(), 0);
    const std::string title = "[Kalmor] 200LX를 위한 사전   Ver " KALMOR_VERSION;
    EXPECT_EQ(row(0, 11), "");
    EXPECT_EQ(row_full(1, 11), title + "   [영]" + spaces(28) + "14:03:07 ");
    EXPECT_EQ(row_full(2, 11), title + "   [한]" + spaces(28) + "14:03:07 ");
    EXPECT_TRUE(reversed(2, 11, 0, 78));
    EXPECT_FALSE(reversed(2, 11, 79, 79));
    EXPECT_EQ(row(2, 1), "검색단어  : |");
}

// The mode mark follows F2 at once, before any idle stretch.
TEST_F(ViewerTest, ModeMarkFollowsF2AtOnce) {
    write_dictionary(sample_entries());
    headless_set_time(9, 30, 0);
    key(F2);
    look();
    key(F2);
    look();
    ASSERT_EQ(run(), 0);
    const std::string title = "[Kalmor] 200LX를 위한 사전   Ver " KALMOR_VERSION;
    EXPECT_EQ(row_full(0, 11), title + "   [한]" + spaces(28) + "09:30:00 ");
    EXPECT_EQ(row(0, 1), "검색단어  : |");
    EXPECT_EQ(row_full(1, 11), title + "   [영]" + spaces(28) + "09:30:00 ");
    EXPECT_EQ(row(1, 1), "검색단어  : _");
}

TEST_F(ViewerTest, StatusLineRedrawLeavesTheEditorWhereItWas) {
    write_dictionary(sample_entries());
    key(F2);
    type("tk");
    headless_push_idle(250);  // redraw while 사 is under composition
    type("wjs");
    key(ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : 사전");
    EXPECT_TRUE(reversed(0, 11, 0, 78));
    EXPECT_FALSE(reversed(0, 1, 0, 79));
}

TEST_F(ViewerTest, EscapeClosesFilesAndPrintsTheExitBanner) {
    write_dictionary(sample_entries());
    key(ESC);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(headless_console(), wait_banner + exit_banner);
    EXPECT_EQ(headless_console_clears(), 1);
    EXPECT_EQ(plat_video_mode(), 3);
}

// A headword wider than row 3 leaves the label 68 cells: only whole
// characters that fit are drawn, the frame below stays whole, and a
// shorter headword after it leaves nothing of it behind.
TEST_F(ViewerTest, LongHeadwordIsCutToRowThree) {
    write_dictionary({std::string(70, 'A') + "/first", "B/second", ks(repeat("가", 35) + "/third")});
    type(std::string(50, 'a'));
    key(ENTER);
    look();
    key(DOWN);
    look();
    key(DOWN);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row_full(0, 3), "근접 단어 : " + std::string(68, 'A'));
    EXPECT_EQ(row_full(0, 4), frame_top);
    EXPECT_EQ(row_full(0, 5), box_row("first"));
    EXPECT_EQ(row_full(1, 3), "근접 단어 : B" + spaces(67));
    EXPECT_EQ(row_full(2, 3), "근접 단어 : " + repeat("가", 34));
    EXPECT_EQ(row_full(2, 4), frame_top);
    EXPECT_EQ(row_full(2, 5), box_row("third"));
}

TEST_F(ViewerTest, HeadwordOfFiftyBytesOrMoreIsDrawnWhole) {
    write_dictionary({std::string(49, 'M') + "/x", std::string(60, 'N') + "/y"});
    key(DOWN);
    look();
    key(UP);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : " + std::string(60, 'N'));
    // the 49-byte headword's one space after it wipes the first N past it;
    // the rest of the longer headword is cleared too
    EXPECT_EQ(row_full(1, 3), "찾은 단어 : " + std::string(49, 'M') + spaces(19));
}

// 39 syllables fill a row of the box, so a page holds 195 and the 200th
// is on page 1; a later page is drawn from the converted text as the
// first one is, never converted a second time.
TEST_F(ViewerTest, LaterPagesShowHangulAsTheFirstDoes) {
    write_dictionary({"HAN/" + ks(repeat("가", 199) + "한")});
    type("han");
    key(ENTER);
    look();
    key(RIGHT);
    look();
    ASSERT_EQ(run(), 0);
    for (int r = 5; r <= 9; r++) EXPECT_EQ(row(0, r), "║" + repeat("가", 39) + "║") << r;
    EXPECT_EQ(row(1, 5), "║가가가가한" + spaces(68) + "║");
}
