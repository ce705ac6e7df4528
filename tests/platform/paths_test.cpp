// DOS paths to host paths: the drive letter dropped, each component
// matched against the folder without regard to case, an exact match
// first, new names in lower case, and nothing but that form accepted.
#include "platform/platform.h"
#include "platform/test_hooks.h"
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
    int creating;
    const char* host;  // nullptr: rejected
};

const path_case path_cases[] = {
    // Exact and case-insensitive matches, any drive letter.
    {"a:\\kalmor\\kalmor.txt", 0, "kalmor/kalmor.txt"},
    {"C:\\KALMOR\\KALMOR.TXT", 0, "kalmor/kalmor.txt"},
    {"c:\\upper\\mixed.txt", 0, "Upper/Mixed.TXT"},
    {"z:\\UPPER\\MIXED.txt", 1, "Upper/Mixed.TXT"},  // an existing file is reused when created
    // Several case variants: the exact one wins, else the first in byte order.
    {"a:\\dup\\abc", 0, "dup/abc"},
    {"a:\\dup\\aBc", 0, "dup/aBc"},
    {"a:\\dup\\Abc", 0, "dup/ABC"},
    {"a:\\dup\\xyz", 0, "dup/XYZ"},
    // Names not there: lower case.
    {"c:\\kalmor\\KALMOR.IDX", 1, "kalmor/kalmor.idx"},
    {"c:\\NoDir\\New.Txt", 1, "nodir/new.txt"},
    {"a:\\Top.CFG", 1, "top.cfg"},
    // Bytes above 0x7F are kept as they are.
    {"a:\\\xc7\xd1.txt", 1, "\xc7\xd1.txt"},
    // Rejected forms.
    {"", 0, nullptr},
    {"kalmor.txt", 0, nullptr},
    {"kalmor\\kalmor.txt", 0, nullptr},
    {"\\kalmor\\kalmor.txt", 0, nullptr},
    {"a:kalmor.txt", 0, nullptr},
    {"a:", 0, nullptr},
    {"a:\\", 0, nullptr},
    {"ab:\\kalmor", 0, nullptr},
    {"1:\\kalmor", 0, nullptr},
    {"a:/kalmor/kalmor.txt", 0, nullptr},
    {"/etc/passwd", 0, nullptr},
    {"a:\\kalmor\\", 1, nullptr},
    {"a:\\\\kalmor", 1, nullptr},
    {"a:\\kalmor\\\\kalmor.txt", 0, nullptr},
    {"a:\\.\\kalmor.txt", 1, nullptr},
    {"a:\\..\\kalmor.txt", 1, nullptr},
    {"a:\\kalmor\\..\\..\\x", 1, nullptr},
    {"a:\\kalmor\\..", 0, nullptr},
    {"a:\\kalmor/../../x", 1, nullptr},
    {"a:\\kal\tmor", 1, nullptr},
};

TEST_F(PathMapping, TableOfForms) {
    for (const path_case& c : path_cases) {
        char out[256];
        memset(out, '#', sizeof out);
        int r = plat_resolve_path(c.dos, c.creating, out, sizeof out);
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
    EXPECT_EQ(plat_resolve_path("a:\\kalmor\\kalmor.txt", 0, out, sizeof out), -1);
    char fits[18];
    EXPECT_EQ(plat_resolve_path("a:\\kalmor\\kalmor.txt", 0, fits, sizeof fits), 0);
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
