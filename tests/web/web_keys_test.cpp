// The page's keys against the window's: every key the window knows, by
// its KeyboardEvent.code name, gives the same key code in the page under
// every combination of modifiers (both read keys by position, as a DOS
// machine with a US keyboard does).
#include "frontends/web/web_keys.h"
#include "frontends/frontend.h"

#include <SDL.h>
#include <gtest/gtest.h>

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

// Each page modifier bit and the SDL modifier it stands for.
struct same_modifier {
    int web;
    int sdl;
};
const same_modifier same_modifiers[] = {
    {WEB_MOD_SHIFT, KMOD_LSHIFT},
    {WEB_MOD_CTRL, KMOD_LCTRL},
    {WEB_MOD_ALT, KMOD_LALT},
    {WEB_MOD_META, KMOD_LGUI},
    {WEB_MOD_CAPS_LOCK, KMOD_CAPS},
    {WEB_MOD_NUM_LOCK, KMOD_NUM},
};
const int MODIFIER_COUNT = sizeof same_modifiers / sizeof same_modifiers[0];

class WebKeys : public testing::TestWithParam<same_key> {};

TEST_P(WebKeys, AsTheWindowUnderEveryModifier) {
    const same_key& k = GetParam();
    for (int combination = 0; combination < (1 << MODIFIER_COUNT); combination++) {
        int web = 0, sdl = 0;
        for (int i = 0; i < MODIFIER_COUNT; i++)
            if (combination & (1 << i)) {
                web |= same_modifiers[i].web;
                sdl |= same_modifiers[i].sdl;
            }
        EXPECT_EQ(web_key_code(k.code, web), sdl_key_code(k.scancode, sdl))
            << k.code << " with page modifiers " << web;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKey, WebKeys, testing::ValuesIn(same_keys),
                         [](const testing::TestParamInfo<same_key>& info) { return std::string(info.param.code); });

TEST(WebKeysAlone, KnownValuesAndUnknownNames) {
    EXPECT_EQ(web_key_code("KeyT", 0), 't');
    EXPECT_EQ(web_key_code("KeyR", WEB_MOD_SHIFT), 'R');
    EXPECT_EQ(web_key_code("F2", 0), 315);
    EXPECT_EQ(web_key_code("ArrowRight", 0), 332);
    EXPECT_EQ(web_key_code("Key", 0), 0);
    EXPECT_EQ(web_key_code("KeyAB", 0), 0);
    EXPECT_EQ(web_key_code("IntlBackslash", 0), 0);
    EXPECT_EQ(web_key_code("", 0), 0);
    EXPECT_EQ(web_key_code(nullptr, 0), 0);
}

}  // namespace
