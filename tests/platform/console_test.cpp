// The text console: key sequences of terminals, KS code to UTF-8, and the
// keyboard as a program sees it when standard input is a pipe.
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

struct key_case {
    const char* bytes;
    int more_may_come;
    const char* keys;  // the key bytes produced ("" when swallowed or waiting)
    size_t keys_len;
    size_t used;
};

#define K(s) s, sizeof(s) - 1

const key_case key_cases[] = {
    // Plain keys, with the terminal's Backspace and Enter made the PC's.
    {"a", 1, K("a"), 1},
    {"\x7f", 1, K("\x08"), 1},
    {"\x08", 1, K("\x08"), 1},
    {"\n", 1, K("\r"), 1},
    {"\r", 1, K("\r"), 1},
    {"\xb0", 1, K("\xb0"), 1},
    {"ab", 1, K("a"), 1},
    // Cursor keys, xterm and vt100 (application) forms.
    {"\x1b[A", 1, K("\0\x48"), 3},
    {"\x1b[B", 1, K("\0\x50"), 3},
    {"\x1b[C", 1, K("\0\x4d"), 3},
    {"\x1b[D", 1, K("\0\x4b"), 3},
    {"\x1bOA", 1, K("\0\x48"), 3},
    {"\x1bOD", 1, K("\0\x4b"), 3},
    {"\x1b[1;5A", 1, K("\0\x48"), 6},  // with a modifier
    // Home and End in their many forms.
    {"\x1b[H", 1, K("\0\x47"), 3},
    {"\x1b[F", 1, K("\0\x4f"), 3},
    {"\x1bOH", 1, K("\0\x47"), 3},
    {"\x1bOF", 1, K("\0\x4f"), 3},
    {"\x1b[1~", 1, K("\0\x47"), 4},
    {"\x1b[4~", 1, K("\0\x4f"), 4},
    {"\x1b[7~", 1, K("\0\x47"), 4},
    {"\x1b[8~", 1, K("\0\x4f"), 4},
    // Function keys: vt100 PF keys, xterm, rxvt, the Linux console.
    {"\x1bOP", 1, K("\0\x3b"), 3},
    {"\x1bOQ", 1, K("\0\x3c"), 3},
    {"\x1bOR", 1, K("\0\x3d"), 3},
    {"\x1bOS", 1, K("\0\x3e"), 3},
    {"\x1b[1;2P", 1, K("\0\x3b"), 6},
    {"\x1b[11~", 1, K("\0\x3b"), 5},
    {"\x1b[12~", 1, K("\0\x3c"), 5},
    {"\x1b[15~", 1, K("\0\x3f"), 5},
    {"\x1b[17~", 1, K("\0\x40"), 5},
    {"\x1b[21~", 1, K("\0\x44"), 5},
    {"\x1b[21;2~", 1, K("\0\x44"), 7},
    {"\x1b[[A", 1, K("\0\x3b"), 4},
    {"\x1b[[E", 1, K("\0\x3f"), 4},
    // Other PC keys.
    {"\x1b[2~", 1, K("\0\x52"), 4},
    {"\x1b[3~", 1, K("\0\x53"), 4},
    {"\x1b[5~", 1, K("\0\x49"), 4},
    {"\x1b[6~", 1, K("\0\x51"), 4},
    // Keypad in application mode gives its characters.
    {"\x1bOM", 1, K("\r"), 3},
    {"\x1bOp", 1, K("0"), 3},
    {"\x1bOk", 1, K("+"), 3},
    // Keys without a code are swallowed whole, never taken for Esc.
    {"\x1b[Z", 1, K(""), 3},
    {"\x1b[99~", 1, K(""), 5},
    {"\x1b[E", 1, K(""), 3},
    {"\x1b[200~", 1, K(""), 6},
    // Only the first key is decoded.
    {"\x1b[Ax", 1, K("\0\x48"), 3},
    // The start of a sequence waits for more, unless none will come.
    {"\x1b", 1, K(""), 0},
    {"\x1b[", 1, K(""), 0},
    {"\x1b[1", 1, K(""), 0},
    {"\x1b[1;", 1, K(""), 0},
    {"\x1bO", 1, K(""), 0},
    {"\x1b[[", 1, K(""), 0},
    {"\x1b", 0, K("\x1b"), 1},
    {"\x1b[", 0, K("\x1b"), 1},
    {"\x1b[1", 0, K("\x1b"), 1},
    // Esc followed by something that is no sequence: Esc alone.
    {"\x1b\x1b", 1, K("\x1b"), 1},
    {"\x1bx", 1, K("\x1b"), 1},
    {"\x1b[\r", 1, K("\x1b"), 1},
};

TEST(ConsoleKeys, EscapeSequenceTable) {
    for (const key_case& c : key_cases) {
        std::string in(c.bytes);
        if (in.empty()) in.push_back('\0');
        unsigned char out[2] = {0xEE, 0xEE};
        size_t used = 99;
        int r = console_decode_key((const unsigned char*)in.data(), in.size(), c.more_may_come, out, &used);
        std::string got((const char*)out, r > 0 ? (size_t)r : 0);
        EXPECT_EQ(got, std::string(c.keys, c.keys_len)) << testing::PrintToString(in);
        EXPECT_EQ(used, c.used) << testing::PrintToString(in);
    }
}

TEST(ConsoleKeys, OverlongSequenceIsDroppedAsNoise) {
    std::string in = "\x1b[";
    in += std::string(40, '1');
    unsigned char out[2];
    size_t used = 0;
    EXPECT_EQ(console_decode_key((const unsigned char*)in.data(), in.size(), 1, out, &used), 0);
    EXPECT_GT(used, 0u);
    EXPECT_LE(used, in.size());
}

struct transcode_case {
    const char* ks;
    int at_end;
    const char* utf8;
    size_t converted;
};

const transcode_case transcode_cases[] = {
    {"abc 123\n", 1, "abc 123\n", 8},
    {"\xc7\xd1\xb1\xdb", 1, "\xed\x95\x9c\xea\xb8\x80", 4},                          // 한글
    {"\xc0\xce\xb5\xa6\xbd\xba..", 1, "\xec\x9d\xb8\xeb\x8d\xb1\xec\x8a\xa4..", 8},  // 인덱스..
    {"\xa1\xa1", 1, "\xe3\x80\x80", 2},                                              // ideographic space
    // Not KS code: the bytes go out as they are.
    {"\x80x", 1, "\x80x", 2},
    {"\xb0\x41", 1, "\xb0\x41", 2},
    {"\xff\xff\xc7\xd1", 1, "\xff\xff\xed\x95\x9c", 4},
    {"\xad\xa1z", 1, "\xad\xa1z", 3},  // a row with no characters
    {"\xc7\xd1\xa0\xc7\xd1", 1, "\xed\x95\x9c\xa0\xed\x95\x9c", 5},
    // A lead byte at the end waits for its trail byte, unless this is the end.
    {"a\xc7", 0, "a", 1},
    {"a\xc7", 1, "a\xc7", 2},
};

TEST(ConsoleOutput, KsToUtf8Table) {
    for (const transcode_case& c : transcode_cases) {
        std::string out = "<";
        size_t n = console_ks_to_utf8(c.ks, strlen(c.ks), c.at_end, &out);
        EXPECT_EQ(out, std::string("<") + c.utf8) << testing::PrintToString(std::string(c.ks));
        EXPECT_EQ(n, c.converted) << testing::PrintToString(std::string(c.ks));
    }
}

// What a child writing through the console backend prints, its standard
// output a pipe, under the given locale.
std::string console_output_with_locale(const char* locale) {
    return run_in_child("", [locale] {
               setenv("LC_ALL", locale, 1);
               plat_use_backend(plat_console_backend());
               plat_console_puts("\xc7\xd1 x");
               plat_console_clear();           // not a terminal: nothing
               plat_console_write("\xb1", 1);  // a character split over two writes
               plat_console_write("\xdb\n", 2);
               plat_console_write("\xc7", 1);  // a lead byte left at the end
               plat_exit(0);
               return 0;
           })
        .out;
}

TEST(ConsoleOutput, TranscodedOnAUtf8LocaleElseRaw) {
    EXPECT_EQ(console_output_with_locale("C.UTF-8"), "\xed\x95\x9c x\xea\xb8\x80\n\xc7");
    EXPECT_EQ(console_output_with_locale("C"), "\xc7\xd1 x\xb1\xdb\n\xc7");
}

// Runs body in a child whose standard input is a pipe holding input, its
// end closed, on the console backend; returns the child's exit status.
int with_piped_stdin(const std::string& input, int (*body)()) {
    return run_in_child(input, [body] {
               plat_use_backend(plat_console_backend());
               return body();
           })
        .status;
}

TEST(ConsoleKeys, PipedInputIsTakenAsItIsAndItsEndIsFinal) {
    int r = with_piped_stdin("\x1b[A\n\x7f", [] {
        // Not a terminal: no decoding, every byte is a key.
        const char expect[] = "\x1b[A\n\x7f";
        for (int i = 0; i < 5; i++)
            if (plat_wait_key() != (unsigned char)expect[i]) return 1 + i;
        auto start = std::chrono::steady_clock::now();
        if (plat_wait_key() != -1) return 10;
        if (plat_read_key_byte() != -1) return 11;
        for (int i = 0; i < 100000; i++)
            if (plat_key_waiting()) return 12;
        if (!plat_input_ended()) return 13;
        // None of these waits: a wait of even a millisecond a poll would
        // take 100 s, far beyond what a loaded machine adds to 0.1 s.
        auto took = std::chrono::steady_clock::now() - start;
        if (took > std::chrono::seconds(20)) return 14;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(ConsoleKeys, KeyWaitingSeesAPipedKeyOnTheFirstCall) {
    int r = with_piped_stdin("\x1by", [] {
        if (!plat_key_waiting()) return 1;
        if (plat_read_key_byte() != 27) return 2;
        if (!plat_key_waiting()) return 3;
        if (plat_read_key_byte() != 'y') return 4;
        if (plat_input_ended() && plat_key_waiting()) return 5;
        return 0;
    });
    EXPECT_EQ(r, 0);
}

TEST(ConsoleKeys, IdleIsAFewMilliseconds) {
    int r = with_piped_stdin("", [] {
        // At the end of input an idle poll still takes its time, so that
        // a caller polling in a loop does not spin.
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; i++) plat_idle();
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return took >= 80 && took < 5000 ? 0 : 1;
    });
    EXPECT_EQ(r, 0);
}

}  // namespace
