// The whole viewer on arbitrary files and keys: a configuration file, a
// dictionary text and an index of arbitrary bytes, and a key stream with
// Shift flags and idle stretches, through kalmor_main on the headless
// screen.  Every run must end as a normal run does (the key stream ends,
// the key reader answers Esc): status 0, the wait line and the exit line
// and nothing else on the console, text mode, nothing written around the
// video buffer, and nothing left allocated (libFuzzer's leak check).
//
// Input: flags (bit 0: no configuration file), the configuration, the
// index and the text as FuzzedDataProvider hands them out, then two bytes
// a key.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/headless.h"
#include "platform/key_codes.h"
#include "platform/platform.h"
#include "platform/test_hooks.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/viewer_console.h"
#include "viewer/viewer.h"

namespace {

// The keys the viewer and its dialogs act on, and a few they ignore.
const uint16_t viewer_keys[] = {
    KC_ENTER,
    KC_ENTER,
    KC_ESC,
    KC_BACKSPACE,
    KC_F1,
    KC_F2,
    KC_F3,
    KC_F3,
    KC_UP,
    KC_UP,
    KC_LEFT,
    KC_RIGHT,
    KC_RIGHT,
    KC_DOWN,
    KC_DOWN,
    KC_HOME,
    KC_END,
    KC_F4,
    KC_F10,
    'a',
    'b',
    'z',
    'R',
    'K',
    'r',
    'k',
    'S',
    'J',
    'F',
    'T',
    'D',
    'H',
    'L',
    '1',
    ' ',
    '~',
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    enter_fuzz_folder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    const std::string config = in.ConsumeRandomLengthString(300);
    const size_t index_size = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes() / 3);
    std::string index = in.ConsumeBytesAsString(index_size);
    const size_t text_size = in.ConsumeIntegralInRange<size_t>(0, in.remaining_bytes() / 2);
    const std::string text = in.ConsumeBytesAsString(text_size);
    if (!text.empty())  // offsets mostly inside the text
        for (size_t i = 0; (flags & 2) && i + 4 <= index.size(); i += 4) {
            uint32_t v = ((unsigned char)index[i] | (unsigned char)index[i + 1] << 8) % ((uint32_t)text.size() + 2);
            for (int b = 0; b < 4; ++b) index[i + b] = (char)((v >> (8 * b)) & 0xFF);
        }

    headless_install();
    reset_viewer();
    if (flags & 1) unlink("kalmor/kalmor.cfg");
    else write_kalmor_file("kalmor.cfg", (const unsigned char*)config.data(), config.size());
    write_kalmor_file("kalmor.txt", (const unsigned char*)text.data(), text.size());
    write_kalmor_file("kalmor.idx", (const unsigned char*)index.data(), index.size());

    const std::string keys = in.ConsumeRemainingBytesAsString();
    push_key_stream((const uint8_t*)keys.data(), keys.size(), viewer_keys, sizeof viewer_keys / sizeof viewer_keys[0]);

    const int status = headless_run(kalmor_main);
    CHECK(status == 0);
    CHECK(headless_console() == wait_banner + exit_banner);
    CHECK(plat_video_mode() == 3);
    CHECK(plat_video_guard_intact());
    reset_viewer();  // gives back the history slots
    return 0;
}
