// The one key table as the page and the window reach it: a browser's
// name of a key is the HID usage SDL gives the same key, and the page's
// modifier bits mean what SDL's do, so both give the same key code for
// the same key under every combination of modifiers (both read keys by
// position, as a DOS machine with a US keyboard does).
#include "frontends/frontend.h"
#include "frontends/pc_keyboard.h"

#include <gtest/gtest.h>

namespace {

// A key by its browser name, as the page turns it into a key code.
int page_key_code(const char* code, int modifiers) { return pc_key_code(pc_key_usage(code), modifiers); }

TEST(PageKeys, KnownValuesAndUnknownNames) {
    EXPECT_EQ(page_key_code("KeyT", 0), 't');
    EXPECT_EQ(page_key_code("KeyR", PC_MOD_SHIFT), 'R');
    EXPECT_EQ(page_key_code("F2", 0), 315);
    EXPECT_EQ(page_key_code("ArrowRight", 0), 332);
    EXPECT_EQ(page_key_code("Key", 0), 0);
    EXPECT_EQ(page_key_code("KeyAB", 0), 0);
    EXPECT_EQ(page_key_code("IntlBackslash", 0), 0);
    EXPECT_EQ(page_key_code("", 0), 0);
    EXPECT_EQ(page_key_code(nullptr, 0), 0);
}

}  // namespace

#ifdef KALMOR_HAVE_SDL2
#include <SDL.h>

namespace {

// KeyboardEvent.code and the SDL scancode of the same physical key (both
// are USB HID usages by another name).
struct same_key {
    const char* code;
    SDL_Scancode scancode;
};
// A case prints as the browser's key code.
void PrintTo(const same_key& k, std::ostream* os) { *os << k.code; }
const same_key same_keys[] = {
    {"KeyA", SDL_SCANCODE_A},
    {"KeyH", SDL_SCANCODE_H},
    {"KeyR", SDL_SCANCODE_R},
    {"KeyZ", SDL_SCANCODE_Z},
    {"Digit1", SDL_SCANCODE_1},
    {"Digit0", SDL_SCANCODE_0},
    {"Digit6", SDL_SCANCODE_6},
    {"Space", SDL_SCANCODE_SPACE},
    {"Minus", SDL_SCANCODE_MINUS},
    {"Equal", SDL_SCANCODE_EQUALS},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {"Backslash", SDL_SCANCODE_BACKSLASH},
    {"Semicolon", SDL_SCANCODE_SEMICOLON},
    {"Quote", SDL_SCANCODE_APOSTROPHE},
    {"Backquote", SDL_SCANCODE_GRAVE},
    {"Comma", SDL_SCANCODE_COMMA},
    {"Period", SDL_SCANCODE_PERIOD},
    {"Slash", SDL_SCANCODE_SLASH},
    {"Enter", SDL_SCANCODE_RETURN},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {"Escape", SDL_SCANCODE_ESCAPE},
    {"Backspace", SDL_SCANCODE_BACKSPACE},
    {"Tab", SDL_SCANCODE_TAB},
    {"F1", SDL_SCANCODE_F1},
    {"F2", SDL_SCANCODE_F2},
    {"F3", SDL_SCANCODE_F3},
    {"F10", SDL_SCANCODE_F10},
    {"F11", SDL_SCANCODE_F11},
    {"F12", SDL_SCANCODE_F12},
    {"Home", SDL_SCANCODE_HOME},
    {"End", SDL_SCANCODE_END},
    {"PageUp", SDL_SCANCODE_PAGEUP},
    {"PageDown", SDL_SCANCODE_PAGEDOWN},
    {"Insert", SDL_SCANCODE_INSERT},
    {"Delete", SDL_SCANCODE_DELETE},
    {"ArrowUp", SDL_SCANCODE_UP},
    {"ArrowDown", SDL_SCANCODE_DOWN},
    {"ArrowLeft", SDL_SCANCODE_LEFT},
    {"ArrowRight", SDL_SCANCODE_RIGHT},
    {"Numpad0", SDL_SCANCODE_KP_0},
    {"Numpad5", SDL_SCANCODE_KP_5},
    {"Numpad8", SDL_SCANCODE_KP_8},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {"ShiftLeft", SDL_SCANCODE_LSHIFT},
    {"ControlRight", SDL_SCANCODE_RCTRL},
    {"CapsLock", SDL_SCANCODE_CAPSLOCK},
    {"AltLeft", SDL_SCANCODE_LALT},
};

// Each modifier bit of the table and the SDL modifier it stands for.
struct same_modifier {
    int page;
    int sdl;
};
const same_modifier same_modifiers[] = {
    {PC_MOD_SHIFT, KMOD_LSHIFT},
    {PC_MOD_CTRL, KMOD_LCTRL},
    {PC_MOD_ALT, KMOD_LALT},
    {PC_MOD_META, KMOD_LGUI},
    {PC_MOD_CAPS_LOCK, KMOD_CAPS},
    {PC_MOD_NUM_LOCK, KMOD_NUM},
};
const int MODIFIER_COUNT = sizeof same_modifiers / sizeof same_modifiers[0];

class PageAndWindowKeys : public testing::TestWithParam<same_key> {};

TEST_P(PageAndWindowKeys, OneUsageAndOneCodeUnderEveryModifier) {
    const same_key& k = GetParam();
    EXPECT_EQ(pc_key_usage(k.code), (int)k.scancode) << k.code;
    for (int combination = 0; combination < (1 << MODIFIER_COUNT); combination++) {
        int page = 0, sdl = 0;
        for (int i = 0; i < MODIFIER_COUNT; i++)
            if (combination & (1 << i)) {
                page |= same_modifiers[i].page;
                sdl |= same_modifiers[i].sdl;
            }
        EXPECT_EQ(page_key_code(k.code, page), sdl_key_code(k.scancode, sdl))
            << k.code << " with page modifiers " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKey, PageAndWindowKeys, testing::ValuesIn(same_keys),
                         [](const testing::TestParamInfo<same_key>& info) { return std::string(info.param.code); });

}  // namespace
#endif
