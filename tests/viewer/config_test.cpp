// The configuration file: keywords, quoting, line rules.
#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

#include "dict/settings.h"
#include "platform/test_hooks.h"
#include "tests/support/files.h"
#include "tests/support/screen_text.h"
#include "tests/viewer/viewer_fixture.h"
#include "viewer/config.h"

namespace {

struct config_case {
    const char* name;
    std::string file;  // KS bytes; empty: no file at all
    unsigned char separator;
    int english_only;
};

const std::string SEP = ks("분리문자");
const std::string ENG = ks("영어모드");

std::vector<config_case> config_cases() {
    return {
        {"no file", "", '/', 0},
        {"plain", SEP + "=\"#\"\r\n", '#', 0},
        {"spaces everywhere", "   " + SEP + "   =   \"#\"   \r\n", '#', 0},
        {"space inside the keyword", ks("분리 문자") + " = \"#\"\r\n", '#', 0},
        {"control bytes dropped", "\t" + SEP + "\t=\"#\"\x01\r\n", '#', 0},
        {"quoted space stays", SEP + " = \" \"\r\n", ' ', 0},
        {"text after the closing quote", SEP + "=\"#\"xyz\r\n", '#', 0},
        {"two bytes between quotes", SEP + "=\"##\"\r\n", '/', 0},
        {"unclosed quote", SEP + "=\"#\r\n", '/', 0},
        {"no quotes", SEP + "=#\r\n", '/', 0},
        {"no equals sign", SEP + "\"#\"\r\n", '/', 0},
        {"later line wins", SEP + "=\"#\"\r\n" + SEP + "=\"@\"\r\n", '@', 0},
        {"last line without CR", SEP + "=\"#\"\r\n" + ENG + "=\"ON\"", '#', 1},
        {"LF alone ends a line too", SEP + "=\"#\"\n" + ENG + "=\"ON\"\n", '#', 1},
        {"LF alone, the other way round", ENG + "=\"ON\"\n" + SEP + "=\"#\"\n", '#', 1},
        {"CR alone", SEP + "=\"#\"\r" + ENG + "=\"ON\"\r", '#', 1},
        {"UTF-8 keywords", "분리문자 = \"#\"\n영어모드 = \"on\"\n", '#', 1},
        {"UTF-8 with a byte order mark", "\xef\xbb\xbf분리문자=\"#\"\r\n", '#', 0},
        // Its bytes cut short are a line of their own, and the next still counts.
        {"a byte order mark cut short", "\xef\xbb\r\n" + SEP + "=\"#\"\r\n", '#', 0},
        {"a byte order mark cut short before the keyword", "\xef\xbb" + SEP + "=\"#\"\r\n", '/', 0},
        {"UTF-8 and KS lines mixed", "분리문자=\"#\"\r\n" + SEP + "=\"@\"\r\n", '@', 0},
        {"UTF-8 keyword cut short", "분리문=\"#\"\r\n", '/', 0},
        {"END is no keyword", "END=\"#\"\r\n", '/', 0},
        {"unknown key", "sep=\"#\"\r\n", '/', 0},
        {"ON", ENG + "=\"ON\"\r\n", '/', 1},
        {"on", ENG + " = \"on\"\r\n", '/', 1},
        {"On", ENG + "=\"On\"\r\n", '/', 1},
        {"NO turns it off", ENG + "=\"ON\"\r\n" + ENG + "=\"NO\"\r\n", '/', 0},
        {"OFF is ignored", ENG + "=\"ON\"\r\n" + ENG + "=\"OFF\"\r\n", '/', 1},
        {"bare ON is ignored", ENG + "=ON\r\n", '/', 0},
        {"empty lines", "\r\n\r\n" + SEP + "=\"#\"\r\n\r\n", '#', 0},
        // 254 bytes are looked at: the closing quote is byte 254 here...
        {"line of 254 bytes", SEP + spaces(242) + "=\"#\"\r\n", '#', 0},
        // ...and byte 255 here, so it is cut off
        {"line of 255 bytes", SEP + spaces(243) + "=\"#\"\r\n", '/', 0},
        {"long line does not spill", SEP + "=\"#\"" + std::string(400, 'x') + "\r\n" + ENG + "=\"ON\"\r\n", '#', 1},
    };
}

}  // namespace

TEST_F(ViewerTest, ConfigurationCases) {
    for (const config_case& c : config_cases()) {
        SCOPED_TRACE(c.name);
        reset_settings();
        remove_file("kalmor.cfg");
        if (!c.file.empty()) write_config(c.file);
        read_config();
        EXPECT_EQ(settings.separator, c.separator);
        EXPECT_EQ(settings.english_only, c.english_only);
    }
}

// A configuration of a GiB, nearly all of it a hole of zeros: read only as
// far as its bound, so a line after the hole counts for nothing and the
// read costs a few KiB, not the file.
TEST_F(ViewerTest, AHugeConfigurationIsReadOnlyAsFarAsItsBound) {
    write_config(SEP + "=\"#\"\r\n");
    ASSERT_EQ(truncate("kalmor/kalmor.cfg", int64_t(1) << 30), 0);
    append_file("kalmor/kalmor.cfg", SEP + "=\"@\"\r\n");
    plat_fail_read_after(1L << 40);  // no limit that is reached: it counts the bytes read
    read_config();
    EXPECT_EQ(settings.separator, '#');
    EXPECT_LT(plat_bytes_read(), 1L << 20);
}

TEST(ConfigLine, NormalizeRemovesSpacesOutsideQuotes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  a b  =  \"c d\"  e  ", "ab=\"c d\"e"},
        {"x \"y z", "x\"y z"},  // an unclosed quote keeps the rest
        {"\"\" a \" b \"", "\"\"a\" b \""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        char line[64];
        std::strcpy(line, c.in);
        normalize_config_line(line);
        EXPECT_STREQ(line, c.out) << "[" << c.in << "]";
    }
}

TEST_F(ViewerTest, SeparatorFromTheConfigurationSplitsTheLines) {
    write_config(ks("분리문자") + " = \"#\"\r\n");
    write_dictionary({"A#x", "C/D#e"});
    type("c/d");
    key(keys::ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : C/D");
    EXPECT_EQ(row(0, 5), "║e" + spaces(77) + "║");
}

// 앞 is Johab 0xB47C, whose second byte is "|": typed, it finds its entry,
// and the line is split at the "|" after it.
TEST_F(ViewerTest, SeparatorInsideAHangulCodeSplitsNothing) {
    write_config(ks("분리문자") + " = \"|\"\r\n");
    write_dictionary({"apple|fruit", ks("앞|front")});
    key(keys::F2);
    type("dkv");
    key(keys::ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : 앞");
    EXPECT_EQ(row(0, 5), "║front" + spaces(73) + "║");
}

TEST_F(ViewerTest, EnglishOnlyDrawsEveryByteHalfWidth) {
    write_config(ks("영어모드") + "=\"on\"\r\n");
    write_dictionary(sample_entries());
    key(keys::F2);
    type("tkwjs");
    key(keys::ENTER);
    look();
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(row(0, 3), "찾은 단어 : 사전");  // the headword is still composed
    // 사 is Johab 0xAC61, 전 0xB8E5: code page 437 ¼ a ╕ σ
    EXPECT_EQ(row(0, 5), "║dictionary ¼a╕σ" + spaces(63) + "║");
}
