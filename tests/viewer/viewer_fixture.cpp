/*
 * Runs the viewer on scripted keys and reads back what it drew. Test calls only queue keys, so
 * nothing happens until run() starts kalmor_main. The backend's key reader is wrapped; as the
 * viewer fetches its keys, the wrapper copies video memory or runs a queued function. Those
 * file-level variables are shared with the current test's looks, so SetUp must reset them before
 * any key is queued.
 */
#include "tests/viewer/viewer_fixture.h"

#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/test_hooks.h"
#include "tests/support/files.h"
#include "tests/support/screen_text.h"
#include "viewer/viewer.h"

namespace {

std::deque<std::function<void()>> actions;

std::vector<screen_image>* look_sink = nullptr;
plat_backend watched;
int (*headless_read_key_byte)() = nullptr;
// True when the previous byte read was 0, the prefix of an extended key. Without it a typed
// character whose byte equals a scan code would count as F9 or F10.
bool after_zero = false;

int watching_read_key_byte() {
    int b = headless_read_key_byte();
    if (after_zero && b == SCAN_F10 && look_sink != nullptr) {
        const unsigned char* v = plat_video_memory();
        look_sink->emplace_back(v, v + VIDEO_MEMORY_SIZE);
    }
    if (after_zero && b == SCAN_F9 && !actions.empty()) {
        // Popped before the call, so fn may itself queue another action.
        std::function<void()> fn = actions.front();
        actions.pop_front();
        fn();
    }
    after_zero = (b == 0);
    return b;
}

}  // namespace

void ViewerTest::SetUp() {
    headless_install();
    reset_viewer();
    watched = *plat_current_backend();
    // Saved before the next line replaces it; otherwise the watcher would call itself.
    headless_read_key_byte = watched.read_key_byte;
    watched.read_key_byte = watching_read_key_byte;
    plat_use_backend(&watched);
    after_zero = false;
    actions.clear();
    look_sink = &looks;
}

void ViewerTest::TearDown() {
    // looks dies with the fixture object, so the pointer must not outlive the test.
    look_sink = nullptr;
    EXPECT_TRUE(plat_video_guard_intact());
}

void ViewerTest::write_dictionary(const std::vector<std::string>& ks_lines) {
    const dictionary_files d = dictionary_of(ks_lines);
    write_file("kalmor/kalmor.txt", d.text);
    write_file("kalmor/kalmor.idx", d.index);
}

void ViewerTest::write_config(const std::string& bytes) { write_file("kalmor/kalmor.cfg", bytes); }

void ViewerTest::remove_file(const char* name) { std::filesystem::remove(std::string("kalmor/") + name); }

void ViewerTest::type(const std::string& ascii) { headless_push_text(ascii.c_str()); }

void ViewerTest::key(uint16_t code, int shift) { headless_push_key(code, shift); }

void ViewerTest::look() { headless_push_key(keys::F10); }

// Functions and F9 presses pair up by order alone; an F9 sent through key() would use up the next
// function early.
void ViewerTest::act(std::function<void()> fn) {
    actions.push_back(std::move(fn));
    headless_push_key(keys::F9);
}

int ViewerTest::run() { return headless_run(kalmor_main); }

const unsigned char* ViewerTest::image(int look_index) const {
    if (look_index < 0) return plat_video_memory();
    if ((size_t)look_index >= looks.size()) {
        ADD_FAILURE() << "no look " << look_index << " (" << looks.size() << " taken)";
        // ADD_FAILURE does not stop the test, so callers still get a full-sized screen to read;
        // static keeps it alive after the return.
        static const screen_image blank(VIDEO_MEMORY_SIZE, 0);
        return blank.data();
    }
    return looks[(size_t)look_index].data();
}

std::string ViewerTest::row(int look_index, int r) const { return screen_row_trimmed(image(look_index), r); }

std::string ViewerTest::row_full(int look_index, int r) const { return screen_row(image(look_index), r); }

std::string ViewerTest::cells(int look_index, int r, int from, int to) const {
    return screen_cells(image(look_index), r, from, to);
}

bool ViewerTest::reversed(int look_index, int r, int from, int to) const {
    return cells_reversed(image(look_index), r, from, to);
}

void append_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    ASSERT_TRUE(f.good()) << path;
}

std::string long_definition() {
    // A page is 5 rows of 78 cells, 390 in all, so each letter starts a page and the last fills
    // only 50 cells.
    return std::string(390, 'a') + std::string(390, 'b') + std::string(50, 'c');
}

std::vector<std::string> sample_entries() {
    // Tests rely on the positions: BOOK is entry 1, and ZEBRA, with no definition, follows LONG.
    return {
        "APPLE/a fruit",
        "BOOK/thing to read",
        "LONG/" + long_definition(),
        "ZEBRA/",
        ks("사전/dictionary 사전"),
    };
}
