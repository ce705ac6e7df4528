// The SDL2 window frontend: the 640x200 video memory on a palmtop LCD,
// the keyboard as a DOS machine with a US keyboard reads it.
//
// The window exists only in graphics mode; text mode is the terminal the
// program was started from, through the console backend.  A frame is
// presented only when the video memory changed since the last one (the
// hosts' one rule, plat_frame_due), checked at every keyboard poll,
// the viewer's one heartbeat.  Waiting for a key sleeps on the display
// connection (take_events), so an idle viewer costs next to no CPU.
//
// Keys come by position (scancode), whatever the desktop's layout.  Text
// from the desktop's input method comes through SDL's text input and is
// typed as the keys that make it (frontends/typed_text.h), Hangul as
// 2-set jamo; the text SDL sends for a key that also came by position is
// that key's own, and is dropped.  A paste is typed the same way: Ctrl+V
// and Shift+Insert paste the clipboard, the middle button the selection
// (keys the viewer has no use for: its line takes printable keys only).
#include "frontends/frontend.h"
#include "frontends/lcd_picture.h"
#include "frontends/pc_keyboard.h"
#include "frontends/picture_layout.h"
#include "frontends/typed_text.h"
#include "platform/backend.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const int SCREEN_W = LCD_WIDTH;
const int SCREEN_H = LCD_HEIGHT;
const int IDLE_WAIT_MS = PLAT_POLL_MS;  // one empty poll; the status line redraws every 201 of them
const int DEFAULT_SCALE = 2;            // window pixels per screen pixel when the desktop has room
// SDL looks for events at least this often while waiting: the status
// line's heartbeat, so a long wait for a key wakes no more often.
const Uint64 LOOK_MS = 1000;

// The LCD's colours (frontends/lcd_picture.h) as the texture's ARGB.
const uint32_t LCD_INK = 0xFF000000 | LCD_INK_RGB;
const uint32_t LCD_GLASS = 0xFF000000 | LCD_GLASS_RGB;
const uint8_t BEZEL_R = LCD_BEZEL_RGB >> 16, BEZEL_G = (LCD_BEZEL_RGB >> 8) & 0xFF, BEZEL_B = LCD_BEZEL_RGB & 0xFF;

struct window_rec {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Texture* texture;
    int showing;         // graphics mode: the window is the screen
    SDL_Texture* sharp;  // the screen at whole scales, smoothed from there (render target)
    int sharp_w, sharp_h;
    int fullscreen;
    int windowed_w, windowed_h;  // the window's size before it went full screen
    int crt_shape;               // 0: square pixels (the LCD), 1: stretched to 4:3
    int shape_w[2], shape_h[2];  // the window's size when it last left each shape (0: never)
    int closed;                  // the user closed the window: Esc from now on
    plat_shown_frame frame;      // the frame in the window; not valid when it lost its picture
    uint32_t pixels[SCREEN_W * SCREEN_H];
    key_queue keys;  // the keys pressed, as the bytes the viewer reads
    int display_fd;  // the X11 connection, or -1: wait through SDL
    int look_soon;   // SDL may hold unread events: look at the next poll
    Uint64 last_look;
    int quiet;  // a wait just ended with nothing from the display
    // The last event was a key press that gave the viewer a key: the
    // text SDL sends right after it is the text of that key.
    int key_text_follows;
};
window_rec win = {};

void shape_size(int* w, int* h) {
    *w = SCREEN_W;
    *h = win.crt_shape ? SCREEN_W * 3 / 4 : SCREEN_H;
}

// Window size for the current shape at up to `scale`, kept inside the
// desktop's usable area (down to 1x).
void window_size_for(int scale, int* w, int* h) {
    int sw, sh;
    shape_size(&sw, &sh);
    SDL_Rect usable;
    int display = win.window ? SDL_GetWindowDisplayIndex(win.window) : 0;
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        usable.w = sw * scale;
        usable.h = sh * scale;
    }
    while (scale > 1 && (sw * scale > usable.w || sh * scale > usable.h))
        scale--;
    *w = sw * scale;
    *h = sh * scale;
}

// The texture takes the window's own format when that is RGB888 (the
// same pixel values, alpha unused), so that scaling it to the window is a
// plain copy of pixels rather than a conversion of each one.
int create_texture() {
    Uint32 format = SDL_GetWindowPixelFormat(win.window);
    if (format != SDL_PIXELFORMAT_RGB888)
        format = SDL_PIXELFORMAT_ARGB8888;
    win.texture = SDL_CreateTexture(win.renderer, format, SDL_TEXTUREACCESS_STREAMING, SCREEN_W, SCREEN_H);
    if (win.texture)
        SDL_SetTextureScaleMode(win.texture, SDL_ScaleModeNearest);
    win.frame.valid = 0;
    return win.texture ? 0 : -1;
}

void destroy_sharp() {
    if (win.sharp)
        SDL_DestroyTexture(win.sharp);
    win.sharp = nullptr;
    win.sharp_w = win.sharp_h = 0;
}

// The screen drawn pixel for pixel at the layout's whole scales into a
// target texture that is then scaled smoothly; false (draw it directly,
// unsmoothed) when the renderer cannot.
bool draw_sharp(const picture_layout& p) {
    int w = SCREEN_W * p.scale_x, h = SCREEN_H * p.scale_y;
    if (!win.sharp || win.sharp_w != w || win.sharp_h != h) {
        destroy_sharp();
        win.sharp = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!win.sharp)
            return false;
        SDL_SetTextureScaleMode(win.sharp, SDL_ScaleModeLinear);
        win.sharp_w = w;
        win.sharp_h = h;
    }
    if (SDL_SetRenderTarget(win.renderer, win.sharp) != 0)
        return false;
    SDL_RenderCopy(win.renderer, win.texture, nullptr, nullptr);
    SDL_SetRenderTarget(win.renderer, nullptr);
    SDL_Rect dst = {p.x, p.y, p.w, p.h};
    return SDL_RenderCopy(win.renderer, win.sharp, nullptr, &dst) == 0;
}

void show_frame() {
    if (!win.texture && create_texture() != 0)
        return;
    unpack_scan_lines(plat_video_memory(), 0, SCREEN_H - 1, LCD_INK, LCD_GLASS, win.pixels);
    SDL_UpdateTexture(win.texture, nullptr, win.pixels, SCREEN_W * 4);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(win.renderer, &w, &h);
    picture_layout p = layout_picture(w, h, win.crt_shape, win.fullscreen);
    // The bezel shows only where the picture does not fill the window.
    if (p.x > 0 || p.y > 0 || p.w < w || p.h < h) {
        SDL_SetRenderDrawColor(win.renderer, BEZEL_R, BEZEL_G, BEZEL_B, 255);
        SDL_RenderClear(win.renderer);
    }
    if (!p.smooth || !draw_sharp(p)) {
        SDL_Rect dst = {p.x, p.y, p.w, p.h};
        SDL_RenderCopy(win.renderer, win.texture, nullptr, &dst);
    }
    SDL_RenderPresent(win.renderer);
    win.look_soon = 1;  // a present talks to the display, which may queue events with its replies
    plat_frame_shown(&win.frame);
}

// Presents a frame when the screen changed or the window needs one.
void refresh_window() {
    if (win.showing && plat_frame_due(&win.frame))
        show_frame();
}

// The key table's modifier bits (frontends/pc_keyboard.h) of SDL's.
int pc_modifiers(Uint16 mod) {
    return ((mod & KMOD_SHIFT) ? PC_MOD_SHIFT : 0) | ((mod & KMOD_CTRL) ? PC_MOD_CTRL : 0) |
           ((mod & KMOD_ALT) ? PC_MOD_ALT : 0) | ((mod & KMOD_GUI) ? PC_MOD_META : 0) |
           ((mod & KMOD_CAPS) ? PC_MOD_CAPS_LOCK : 0) | ((mod & KMOD_NUM) ? PC_MOD_NUM_LOCK : 0);
}

// The key code a DOS machine with a US keyboard gives for this key, or 0
// for keys that give nothing (modifiers, Alt combinations, unknown keys):
// SDL's scancodes are the table's HID usages.
int dos_key_code(const SDL_Keysym& k) { return pc_key_code(k.scancode, pc_modifiers(k.mod)); }

int shift_of(Uint16 mod) {
    return ((mod & KMOD_RSHIFT) ? 1 : 0) | ((mod & KMOD_LSHIFT) ? 2 : 0);
}

// F12: the other shape.  The window leaves a shape with its size noted,
// and comes back to a shape at the size it had there; a shape never used
// yet gets the whole scale the window had, as far as the desktop allows.
// In full screen the picture changes shape at once, and the window gets
// the size of the new shape when it leaves full screen.
void toggle_shape() {
    int old_crt = win.crt_shape;
    win.crt_shape = !win.crt_shape;
    if (!win.window)
        return;
    // In full screen the window's own size is the one it gets back later.
    int ow = win.windowed_w, oh = win.windowed_h;
    if (!win.fullscreen)
        SDL_GetWindowSize(win.window, &ow, &oh);
    win.shape_w[old_crt] = ow;
    win.shape_h[old_crt] = oh;
    int w, h;
    if (win.shape_w[win.crt_shape] > 0 && win.shape_h[win.crt_shape] > 0) {
        w = win.shape_w[win.crt_shape];
        h = win.shape_h[win.crt_shape];
    } else {
        int sw = SCREEN_W, sh = old_crt ? SCREEN_W * 3 / 4 : SCREEN_H;
        int scale = ow / sw < oh / sh ? ow / sw : oh / sh;
        if (scale < 1) scale = 1;
        window_size_for(scale, &w, &h);
    }
    if (win.fullscreen) {
        win.windowed_w = w;
        win.windowed_h = h;
        return;
    }
    SDL_SetWindowSize(win.window, w, h);
    // A window that grew past the desktop's edge is centred again.
    int display = SDL_GetWindowDisplayIndex(win.window);
    SDL_Rect usable;
    int x, y;
    SDL_GetWindowPosition(win.window, &x, &y);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 &&
        (x < usable.x || y < usable.y || x + w > usable.x + usable.w || y + h > usable.y + usable.h))
        SDL_SetWindowPosition(win.window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// Full screen and back.  The window gets its own size back explicitly:
// without a window manager (or with a lax one) SDL would otherwise keep
// the desktop's size as the window's and draw outside the real window.
void toggle_fullscreen() {
    win.fullscreen = !win.fullscreen;
    if (win.fullscreen) {
        SDL_GetWindowSize(win.window, &win.windowed_w, &win.windowed_h);
        SDL_SetWindowFullscreen(win.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(win.window, 0);
        if (win.windowed_w > 0 && win.windowed_h > 0)
            SDL_SetWindowSize(win.window, win.windowed_w, win.windowed_h);
    }
    win.frame.valid = 0;
    win.look_soon = 1;
}

void close_window_by_user() {
    win.closed = 1;
    if (win.window)
        SDL_HideWindow(win.window);
    win.showing = 0;
}

// Queues the keys that type text (UTF-8, an input method's commit).
// SDL's own name for its UCS-4 is unknown to the C library's iconv, which
// SDL uses when there is one: the byte order is named instead.
void type_text(const char* text) {
    const char* ucs4 = SDL_BYTEORDER == SDL_LIL_ENDIAN ? "UTF-32LE" : "UTF-32BE";
    Uint32* chars = (Uint32*)SDL_iconv_string(ucs4, "UTF-8", text, SDL_strlen(text) + 1);
    if (!chars)
        return;
    for (const Uint32* c = chars; *c; c++) {
        typed_key typed[TYPED_KEYS_MAX];
        size_t n = typed_text_keys(*c, typed);
        for (size_t i = 0; i < n; i++)
            key_queue_push(&win.keys, typed[i].code, typed[i].shift);
    }
    SDL_free(chars);
}

// Types SDL's text (nullptr or empty: nothing), which it then frees.
void paste_text(char* text) {
    if (text && *text)
        type_text(text);
    SDL_free(text);
}

int is_paste_key(const SDL_Keysym& k) {
    return (k.scancode == SDL_SCANCODE_V && (k.mod & KMOD_CTRL) && !(k.mod & (KMOD_ALT | KMOD_GUI))) ||
           (k.scancode == SDL_SCANCODE_INSERT && (k.mod & KMOD_SHIFT));
}

void handle_event(const SDL_Event& e) {
    int key_text_follows = win.key_text_follows;
    win.key_text_follows = 0;
    switch (e.type) {
    case SDL_QUIT:
        close_window_by_user();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            close_window_by_user();
        else
            win.frame.valid = 0;
        break;
    case SDL_RENDER_DEVICE_RESET:
        if (win.texture)
            SDL_DestroyTexture(win.texture);
        win.texture = nullptr;
        destroy_sharp();
        win.frame.valid = 0;
        break;
    case SDL_RENDER_TARGETS_RESET:
        win.frame.valid = 0;
        break;
    case SDL_KEYDOWN:
        // The frontend keeps F11 and F12; the viewer never sees them.
        if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
            if (!e.key.repeat && win.window)
                toggle_fullscreen();
        } else if (e.key.keysym.scancode == SDL_SCANCODE_F12) {
            if (!e.key.repeat) {
                toggle_shape();
                win.frame.valid = 0;
                win.look_soon = 1;
            }
        } else if (win.showing && is_paste_key(e.key.keysym)) {
            paste_text(SDL_GetClipboardText());
        } else if (win.showing) {
            int code = dos_key_code(e.key.keysym);
            key_queue_push(&win.keys, code, shift_of(e.key.keysym.mod));
            win.key_text_follows = code > 0;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (win.showing && e.button.button == SDL_BUTTON_MIDDLE)
            paste_text(SDL_GetPrimarySelectionText());
        break;
    case SDL_TEXTINPUT:
        if (win.showing && !key_text_follows)
            type_text(e.text.text);
        break;
    default:
        break;
    }
}

// Handles the events already queued, without asking the display again.
void drain_events() {
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle_event(e);
}

// One look at the display for new events (SDL_PollEvent would look again
// for every event taken), then handles them.
void pump_events() {
    SDL_PumpEvents();
    win.look_soon = 0;
    win.last_look = SDL_GetTicks64();
    drain_events();
}

// Takes the events that came, waiting up to wait_ms when none has.
//
// Each look of SDL's X11 driver costs a dozen system calls, which at the
// viewer's 200 polls a second is most of its idle CPU.  On X11 the wait
// is therefore a poll() of the display connection, and SDL looks only
// when the connection has input, after requests of our own that may have
// read events into Xlib's queue (look_soon), when a signal cut the wait
// short (SDL turns SIGINT and SIGTERM into a quit event as it looks), and
// at least every LOOK_MS whatever happens.  A wait that ends with nothing
// sets quiet.
void take_events(int wait_ms) {
    win.quiet = 0;
    if (win.display_fd < 0) {
        SDL_Event e;
        if (wait_ms <= 0) {
            pump_events();
        } else if (SDL_WaitEventTimeout(&e, wait_ms)) {
            handle_event(e);
            drain_events();
        } else {
            win.quiet = 1;
        }
        return;
    }
    drain_events();
    Uint64 since = SDL_GetTicks64() - win.last_look;
    if (win.look_soon || since >= LOOK_MS) {
        pump_events();
        if (win.keys.count > 0 || win.closed || wait_ms <= 0)
            return;
        since = 0;
    }
    if (wait_ms <= 0)
        return;
    if ((Uint64)wait_ms > LOOK_MS - since)
        wait_ms = (int)(LOOK_MS - since);
    struct pollfd p = {win.display_fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) != 0)
        pump_events();
    else
        win.quiet = 1;
}

int create_window() {
    if (win.window)
        return 0;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A two-colour 640x200 picture, presented about once a second while
    // idle, needs no GPU: SDL's own renderer scales it exactly, starts no
    // GL threads and leaves the idle CPU to the keyboard polls.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int w = SCREEN_W * DEFAULT_SCALE, h = SCREEN_H * DEFAULT_SCALE;
    window_size_for(DEFAULT_SCALE, &w, &h);
    win.window = SDL_CreateWindow("kalmor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!win.window)
        return -1;
    SDL_SetWindowMinimumSize(win.window, SCREEN_W / 4, SCREEN_H / 4);
    win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
    if (!win.renderer)
        win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) {
        SDL_DestroyWindow(win.window);
        win.window = nullptr;
        return -1;
    }
    // Keys are read by position, and the viewer composes Hangul itself;
    // what a desktop input method composes comes as text.
    SDL_StartTextInput();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    win.display_fd = -1;
    if (SDL_GetWindowWMInfo(win.window, &info) && info.subsystem == SDL_SYSWM_X11)
        win.display_fd = ConnectionNumber(info.info.x11.display);
    return create_texture();
}

// ------------------------------------------------------------ backend

void sdl_set_video_mode(int mode) {
    if (mode == 6) {
        if (create_window() != 0) {
            static const char msg[] = "\nkalmor: the window could not be opened.\n";
            plat_console_write(msg, sizeof msg - 1);
            plat_exit(1);
        }
        SDL_ShowWindow(win.window);
        SDL_RaiseWindow(win.window);
        SDL_StartTextInput();
        win.showing = !win.closed;
        win.frame.valid = 0;
        pump_events();
        refresh_window();
    } else {
        // Text mode is the terminal the program was started from, cleared
        // as the BIOS clears the screen when it sets a mode.
        if (win.window)
            SDL_HideWindow(win.window);
        win.showing = 0;
        pump_events();
        plat_console_clear();
    }
}

// The window takes the keys while it is the screen, and after the user
// closed it (Esc from then on); in text mode the console reads them.
int sdl_takes_keys() { return win.showing || win.closed; }

int sdl_key_waiting() {
    if (win.quiet) {
        // The wait before this look ended with nothing from the display;
        // whatever came since wakes the next wait at once.
        win.quiet = 0;
    } else {
        take_events(0);
    }
    refresh_window();
    return win.closed || win.keys.count > 0;
}

void sdl_idle() {
    refresh_window();
    if (win.closed || win.keys.count > 0)
        return;
    take_events(IDLE_WAIT_MS);
}

// Up to ms asleep on the display connection, or less when an event comes.
void sdl_wait_input(int ms) {
    refresh_window();
    if (win.closed || win.keys.count > 0)
        return;
    take_events(ms);
}

int sdl_idle_polls(int polls) { return plat_timed_idle_polls(sdl_wait_input, polls); }

int sdl_read_key_byte() {
    while (!win.closed && win.keys.count == 0) {
        take_events(0);
        refresh_window();
        if (win.closed || win.keys.count > 0)
            break;
        take_events(100);
    }
    if (win.keys.count == 0)
        return KC_ESC;  // closed: Esc until the viewer has left
    return key_queue_pop(&win.keys);
}

// The Shift keys as they were when the key last read was pressed: the
// editor asks right after reading a key, and by then a fast typist may
// have let go of Shift already.
int sdl_shift_flags() { return win.keys.last_shift; }

int sdl_input_ended() { return win.closed; }

// The console's settings come back after this (plat_exit).
void sdl_before_exit(int) {
    destroy_sharp();
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    win.texture = nullptr;
    win.renderer = nullptr;
    win.window = nullptr;
    win.showing = 0;
    SDL_Quit();
}

// Empty fields: the clock and the text console are the console's.
const plat_backend sdl_backend = {
    "sdl2",
    sdl_set_video_mode,
    sdl_takes_keys,
    sdl_key_waiting,
    sdl_read_key_byte,
    sdl_shift_flags,
    sdl_input_ended,
    sdl_idle,
    nullptr,  // time_of_day
    nullptr,  // console_write
    nullptr,  // console_clear
    sdl_before_exit,
    sdl_idle_polls,
};

}  // namespace

int sdl_key_code(int scancode, int modifiers) {
    SDL_Keysym k;
    std::memset(&k, 0, sizeof k);
    k.scancode = (SDL_Scancode)scancode;
    k.mod = (Uint16)modifiers;
    return dos_key_code(k);
}

// Only a desktop display will do: SDL's other drivers (the console's
// framebuffer, off-screen) would take over the terminal or show nothing.
// The display the environment names is tried, and only it, so that an
// unreachable X display does not send SDL on to other drivers.
const plat_backend* sdl_window_backend() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    int have_wayland = wayland && *wayland, have_x11 = x11 && *x11;
    if (!have_wayland && !have_x11)
        return nullptr;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, have_wayland ? (have_x11 ? "wayland,x11" : "wayland") : "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        SDL_Quit();
        return nullptr;
    }
    win.display_fd = -1;
    return &sdl_backend;
}
