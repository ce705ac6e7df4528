// End-to-end runs of the viewer on the headless backend: a dictionary and
// a configuration written into a folder of the test's own, a key script,
// and the screen captured whenever the script presses the "look" key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace keys {
const uint16_t ENTER = KC_ENTER, ESC = KC_ESC, BACKSPACE = KC_BACKSPACE;
const uint16_t F1 = KC_F1, F2 = KC_F2, F3 = KC_F3, F5 = KC_F5, F9 = KC_F9, F10 = KC_F10;
const uint16_t HOME = KC_HOME, UP = KC_UP, LEFT = KC_LEFT, RIGHT = KC_RIGHT, END = KC_END,
               DOWN = KC_DOWN;
}  // namespace keys

using screen_image = std::vector<unsigned char>;

// Each test runs in a folder of its own (see FolderTest).
class ViewerTest : public FolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The dictionary from KS lines (each gets CR LF) and its index.
    void write_dictionary(const std::vector<std::string>& ks_lines);
    void write_config(const std::string& bytes);
    void remove_file(const char* name);  // a file of the kalmor folder

    void type(const std::string& ascii);  // each byte a key
    void key(uint16_t code, int shift = 0);
    // F10: ends editing and does nothing in the command loop, is ignored by
    // the picker and closes the help window; the screen is captured as the
    // key is read, before it acts.
    void look();
    // F9 (nothing to the command loop): when the viewer reads it, fn runs,
    // so a test can change the world between two keys.
    void act(std::function<void()> fn);

    int run();  // kalmor_main to its exit status

    std::string row(int look_index, int r) const;       // UTF-8, trailing spaces trimmed
    std::string row_full(int look_index, int r) const;  // all 80 cells
    std::string cells(int look_index, int r, int from, int to) const;
    bool reversed(int look_index, int r, int from, int to) const;
    const unsigned char* image(int look_index) const;  // -1: the screen at the end

    std::vector<screen_image> looks;
};

// Appends bytes to the file at path (created when missing).
void append_file(const std::string& path, const std::string& bytes);

// The fixture dictionary: five entries in sort order.
std::vector<std::string> sample_entries();
std::string long_definition();  // 390 'a', 390 'b', 50 'c': three pages
