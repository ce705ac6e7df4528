// DOS paths to host paths: the drive letter dropped, each component
// matched against the folder without regard to case, an exact match
// first, new names in lower case, and nothing but that form accepted.
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <sys/stat.h>

#include <cstring>

namespace {

class PathMapping : public FolderTest {
protected:
    void SetUp() override {
        write_file("kalmor/kalmor.txt", "x");
        ASSERT_EQ(mkdir("Upper", 0777), 0);
        write_file("Upper/Mixed.TXT", "x");
        ASSERT_EQ(mkdir("dup", 0777), 0);
        write_file("dup/ABC", "1");
        write_file("dup/abc", "2");
        write_file("dup/aBc", "3");
        write_file("dup/Xyz", "4");
        write_file("dup/XYZ", "5");
    }
};

struct path_case {
    const char* dos;
    const char* host;  // nullptr: rejected
};

const path_case path_cases[] = {
    // Exact and case-insensitive matches, any drive letter.
    {"a:\\kalmor\\kalmor.txt", "kalmor/kalmor.txt"},
    {"C:\\KALMOR\\KALMOR.TXT", "kalmor/kalmor.txt"},
    {"c:\\upper\\mixed.txt", "Upper/Mixed.TXT"},
    {"z:\\UPPER\\MIXED.txt", "Upper/Mixed.TXT"},  // an existing file is reused
    // Several case variants: the exact one wins, else the first in byte order.
    {"a:\\dup\\abc", "dup/abc"},
    {"a:\\dup\\aBc", "dup/aBc"},
    {"a:\\dup\\Abc", "dup/ABC"},
    {"a:\\dup\\xyz", "dup/XYZ"},
    // Names not there: lower case.
    {"c:\\kalmor\\KALMOR.IDX", "kalmor/kalmor.idx"},
    {"c:\\NoDir\\New.Txt", "nodir/new.txt"},
    {"a:\\Top.CFG", "top.cfg"},
    // Bytes above 0x7F are kept as they are.
    {"a:\\\xc7\xd1.txt", "\xc7\xd1.txt"},
    // Rejected forms.
    {"", nullptr},
    {"kalmor.txt", nullptr},
    {"kalmor\\kalmor.txt", nullptr},
    {"\\kalmor\\kalmor.txt", nullptr},
    {"a:kalmor.txt", nullptr},
    {"a:", nullptr},
    {"a:\\", nullptr},
    {"ab:\\kalmor", nullptr},
    {"1:\\kalmor", nullptr},
    {"a:/kalmor/kalmor.txt", nullptr},
    {"/etc/passwd", nullptr},
    {"a:\\kalmor\\", nullptr},
    {"a:\\\\kalmor", nullptr},
    {"a:\\kalmor\\\\kalmor.txt", nullptr},
    {"a:\\.\\kalmor.txt", nullptr},
    {"a:\\..\\kalmor.txt", nullptr},
    {"a:\\kalmor\\..\\..\\x", nullptr},
    {"a:\\kalmor\\..", nullptr},
    {"a:\\kalmor/../../x", nullptr},
    {"a:\\kal\tmor", nullptr},
};

TEST_F(PathMapping, TableOfForms) {
    for (const path_case& c : path_cases) {
        char out[256];
        memset(out, '#', sizeof out);
        int r = plat_resolve_path(c.dos, out, sizeof out);
        if (c.host) {
            EXPECT_EQ(r, 0) << c.dos;
            EXPECT_STREQ(out, c.host) << c.dos;
        } else {
            EXPECT_EQ(r, -1) << c.dos << " gave " << out;
        }
    }
}

TEST_F(PathMapping, OutputThatDoesNotFitIsRefused) {
    char out[17];  // "kalmor/kalmor.txt" needs 18
    EXPECT_EQ(plat_resolve_path("a:\\kalmor\\kalmor.txt", out, sizeof out), -1);
    char fits[18];
    EXPECT_EQ(plat_resolve_path("a:\\kalmor\\kalmor.txt", fits, sizeof fits), 0);
    EXPECT_STREQ(fits, "kalmor/kalmor.txt");
}

TEST_F(PathMapping, OpenAndCreateGoWhereTheMappingSays) {
    plat_file f = plat_open_read("A:\\DUP\\ABC");
    ASSERT_NE(f, PLAT_NO_FILE);
    EXPECT_EQ(plat_read_byte(f), '1');
    EXPECT_EQ(plat_close(f), 0);

    plat_file w = plat_create("c:\\KALMOR\\KALMOR.IDX");
    ASSERT_NE(w, PLAT_NO_FILE);
    EXPECT_EQ(plat_write(w, "ok", 2), 0);
    EXPECT_EQ(plat_close(w), 0);
    EXPECT_EQ(read_file("kalmor/kalmor.idx"), "ok");

    EXPECT_EQ(plat_open_read("a:\\kalmor\\..\\kalmor\\kalmor.txt"), PLAT_NO_FILE);
    EXPECT_EQ(plat_create("a:\\..\\escape.txt"), PLAT_NO_FILE);
    EXPECT_EQ(plat_create("c:\\nodir\\x.idx"), PLAT_NO_FILE);  // folders are not made
}

}  // namespace
