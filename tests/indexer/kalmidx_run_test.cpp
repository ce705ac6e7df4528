// kalmidx run in-process on the headless backend: scripted key timing for
// the byte at which a stop takes effect, and the platform's write and
// close faults for an index that cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dict/format.h"
#include "indexer/kalmidx.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/indexer/messages.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

// kalmidx looks at the keyboard before every piece of this many bytes.
const size_t KEY_CHECK_BYTES = 4096;

class KalmidxRun : public FolderTest {
protected:
    std::string text;
    std::vector<int32_t> offsets;  // the full index of text

    void SetUp() override {
        // Lines of varied length, some with a leading TAB, 1.5 MiB in all:
        // an index of more than one 64 KiB write.
        for (int i = 0; text.size() < 1536 * 1024; i++) {
            if (i % 7 == 0) text += '\t';
            offsets.push_back(int32_t(text.size()));
            text += "entry" + std::to_string(i) + "/" + std::string(size_t(i % 90), 'x') + "\r\n";
        }
        write_file("kalmor/kalmor.txt", text);
        headless_install();
    }

    void TearDown() override {
        plat_reset_faults();
    }

    std::vector<int32_t> index() const {
        std::string bytes = read_file("kalmor/kalmor.idx");
        std::vector<int32_t> v;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            v.push_back(get_index_offset((const unsigned char*)bytes.data() + i));
        EXPECT_EQ(0u, bytes.size() % 4);
        return v;
    }
};

// The stop takes effect at the first byte of the piece before which Esc
// and y were read: every line begun before that byte is in, none after.
TEST_F(KalmidxRun, StopTakesEffectAtTheByteBeforeWhichItWasConfirmed) {
    for (long polls : {0L, 1L, 5L, 30L}) {
        headless_install();
        headless_push_idle(polls);
        headless_push_key(27);
        headless_push_text("y");
        EXPECT_EQ(0, headless_run(kalmidx_main));
        EXPECT_EQ(msg_building() + msg_ask_stop() + msg_stopped() + msg_press_any_key(), headless_console());
        int64_t stop_byte = polls * int64_t(KEY_CHECK_BYTES);
        std::vector<int32_t> expected;
        for (int32_t o : offsets)
            if (o < stop_byte) expected.push_back(o);
        EXPECT_EQ(expected, index()) << polls << " polls";
    }
}

TEST_F(KalmidxRun, KeysOtherThanEscAndAnAnswerOtherThanYChangeNothing) {
    headless_push_text("ab");
    headless_push_idle(3);
    headless_push_key(27);
    headless_push_text("n");
    headless_push_key(327);  // Up: an extended key, 0 and its scan code
    headless_push_idle(2);
    headless_push_key(27);
    headless_push_key(330);  // an extended key as the answer is no y either
    EXPECT_EQ(0, headless_run(kalmidx_main));
    EXPECT_EQ(msg_building() + msg_ask_stop() + msg_ask_stop() + msg_press_any_key(), headless_console());
    EXPECT_EQ(offsets, index());
}

// A write or close of the index that fails is reported, with a status
// of 1, instead of the closing message.
TEST_F(KalmidxRun, FailedIndexWriteOrCloseIsReported) {
    const std::string failed = msg_building() + "\n\n [003] Index file write error!!!\n\n";
    struct {
        const char* what;
        void (*arm)(long);
        long at;
    } faults[] = {
        {"first write", plat_fail_write_at, 1},
        {"a later write", plat_fail_write_at, 2},
        {"close", plat_fail_close_at, 1},
    };
    for (const auto& f : faults) {
        headless_install();
        f.arm(f.at);
        EXPECT_EQ(1, headless_run(kalmidx_main)) << f.what;
        EXPECT_EQ(failed, headless_console()) << f.what;
    }
    headless_install();
    EXPECT_EQ(0, headless_run(kalmidx_main));
    EXPECT_EQ(offsets, index());
}

}  // namespace
