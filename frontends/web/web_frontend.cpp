// The browser page's backend.
//
// The viewer's loop stays as it is: its blocking waits (an empty poll, a
// key read) return to the browser through Asyncify and resume when a key
// arrives or the poll's time is up, so the tab is idle between polls.
// A frame is drawn only when the video memory changed since the last one
// (the hosts' one rule, plat_frame_due), and then only the lines that
// differ; the page scales it (page.js).  Keys are queued by the page as
// KeyboardEvent.code values and turned into key codes here (the one key
// table, frontends/pc_keyboard.h), when the viewer polls, so nothing
// calls into the program while it waits.  Text (a paste, an input
// method's or a phone keyboard's) is queued as its characters and typed
// as the keys that make them (frontends/typed_text.h).
#include "frontends/web/web_frontend.h"

#include "frontends/lcd_picture.h"
#include "frontends/pc_keyboard.h"
#include "frontends/typed_text.h"
#include "platform/backend.h"
#include "platform/key_queue.h"
#include "platform/platform.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>

// ------------------------------------------------------ the page's side
// Each runs in the page's script; `Module` is this run's module object,
// whose kalmor* members page.js sets before the run starts.

// Takes the oldest queued entry.  A key event (1): its code into code
// (NUL-terminated), the PC_MOD_* bits (frontends/pc_keyboard.h) and the
// shift flags (bit 0 right, bit 1 left).  A character of text (2): its
// code point into *character.  Returns 0 when none is queued.
EM_JS(int, page_take_key, (char* code, int code_size, int* modifiers, int* shift, int* character), {
    var queue = Module.kalmorKeys;
    if (!queue || queue.length == 0) return 0;
    var k = queue.shift();
    if (typeof k.character == "number") {
        HEAP32[character >> 2] = k.character;
        return 2;
    }
    stringToUTF8(k.code, code, code_size);
    HEAP32[modifiers >> 2] = k.modifiers;
    HEAP32[shift >> 2] = k.shift;
    return 1;
});

EM_JS(int, page_keys_queued, (), {
    return Module.kalmorKeys ? Module.kalmorKeys.length : 0;
});

// Returns to the browser until a key is queued or ms have passed.  A
// run the page stops (Module.kalmorStopped, then kalmorWake) never
// returns: its timer is cleared and the wait left pending, as page_park
// leaves an ended run, so none of its code runs again and nothing of the
// browser's holds its module.  The page's script runs only while the
// program waits, so a stop always finds it here or parked.
EM_ASYNC_JS(void, page_wait, (int ms), {
    await new Promise(function(resolve) {
        var timer = 0;
        function wake() {
            clearTimeout(timer);
            Module.kalmorWake = null;
            if (!Module.kalmorStopped) resolve();
        }
        timer = setTimeout(wake, ms);
        Module.kalmorWake = wake;
    });
});

// Hands the page a frame whose lines first..last (0-199) changed; rgba
// holds the whole frame, 640 x 200 RGBA.
EM_JS(void, page_present, (const unsigned char* rgba, int size, int first, int last), {
    if (Module.kalmorPresent) Module.kalmorPresent(HEAPU8.subarray(rgba, rgba + size), first, last);
});

EM_JS(void, page_video_mode, (int mode), {
    if (Module.kalmorVideoMode) Module.kalmorVideoMode(mode);
});

EM_JS(void, page_console_write, (const char* bytes, int n), {
    if (Module.kalmorConsole) Module.kalmorConsole(HEAPU8.slice(bytes, bytes + n));
});

EM_JS(void, page_console_clear, (), {
    if (Module.kalmorConsoleClear) Module.kalmorConsoleClear();
});

EM_JS(void, page_ended, (int status), {
    if (Module.kalmorEnded) Module.kalmorEnded(status);
});

// Never returns: a viewer that has ended stays parked until the page
// drops its module, so that no exit unwinds through the page's script.
EM_ASYNC_JS(void, page_park, (), {
    await new Promise(function(){});
});

EM_JS(void, page_time_of_day, (int* h, int* m, int* s), {
    var now = new Date();
    HEAP32[h >> 2] = now.getHours();
    HEAP32[m >> 2] = now.getMinutes();
    HEAP32[s >> 2] = now.getSeconds();
});

// ------------------------------------------------------------ backend
namespace {

const int SCREEN_H = LCD_HEIGHT;
// One empty poll stands for this long, as the window's wait does: the
// status line's clock is redrawn every 201 of them, about once a second.
const double IDLE_WAIT_MS = 5;
// The polls may run this far ahead of the clock before the page yields
// to the browser until the clock has caught up (or a key comes).  A
// yield costs the browser a timer and the program an unwind and rewind;
// one a second, with the polls between it in one quick burst, leaves an
// idle tab at the browser's own cost, and the clock is still redrawn
// every second.
const double POLLS_AHEAD_MS = 1000;
// A key read waits in pieces this long, drawing between them.
const int READ_WAIT_MS = 100;
const int CODE_SIZE = 32;  // longer than any KeyboardEvent.code the table knows

struct page_rec {
    int tool;                                    // a tool run: input has ended from the start
    int graphics;                                // video mode 6: the canvas is the screen
    plat_shown_frame frame;                      // the frame on the canvas
    unsigned char presented[VIDEO_MEMORY_SIZE];  // the video memory of the last frame
    uint32_t rgba[LCD_WIDTH * LCD_HEIGHT];       // the canvas's RGBA bytes
    key_queue keys;                              // the keys pressed, as the bytes the viewer reads
    double polls_ms;                             // the time the empty polls so far stand for
};
page_rec page;

// The LCD's colours as the canvas's RGBA pixels.
const uint32_t LCD_INK = rgba_pixel(LCD_INK_RGB);
const uint32_t LCD_GLASS = rgba_pixel(LCD_GLASS_RGB);

// Moves the page's queued key events and characters into the byte
// queue, while there is room for the most one of them takes (a key is
// at most two bytes).
void take_keys() {
    char code[CODE_SIZE];
    int modifiers = 0, shift = 0, character = 0;
    while (page.keys.count + 2 * (int)TYPED_KEYS_MAX <= key_queue::SIZE) {
        int taken = page_take_key(code, CODE_SIZE, &modifiers, &shift, &character);
        if (taken == 0)
            break;
        if (taken == 1) {
            key_queue_push(&page.keys, pc_key_code(pc_key_usage(code), modifiers), shift);
            continue;
        }
        typed_key typed[TYPED_KEYS_MAX];
        size_t n = typed_text_keys((uint32_t)character, typed);
        for (size_t i = 0; i < n; i++)
            key_queue_push(&page.keys, typed[i].code, typed[i].shift);
    }
}

const unsigned char* line_of(const unsigned char* mem, int y) {
    return mem + video_line_offset(y);
}

// Hands the page the lines that changed since the last frame (all of
// them when there was none), and no frame when none did; the clock's
// second, the usual change of an idle viewer, is 16 lines of 200.
void draw_canvas_frame() {
    const unsigned char* mem = plat_video_memory();
    int first = 0, last = SCREEN_H - 1;
    if (page.frame.valid) {
        while (first < SCREEN_H && std::memcmp(line_of(mem, first), line_of(page.presented, first), VIDEO_LINE_BYTES) == 0)
            first++;
        if (first == SCREEN_H) {
            plat_frame_shown(&page.frame);
            return;
        }
        while (std::memcmp(line_of(mem, last), line_of(page.presented, last), VIDEO_LINE_BYTES) == 0)
            last--;
    }
    unpack_scan_lines(mem, first, last, LCD_INK, LCD_GLASS, page.rgba);
    page_present((const unsigned char*)page.rgba, (int)sizeof page.rgba, first, last);
    std::memcpy(page.presented, mem, VIDEO_MEMORY_SIZE);
    plat_frame_shown(&page.frame);
}

// Draws a frame when the screen changed since the last one.
void refresh_canvas() {
    if (page.graphics && plat_frame_due(&page.frame))
        draw_canvas_frame();
}

void web_set_video_mode(int mode) {
    page.graphics = mode == 6;
    page.frame.valid = 0;
    page_video_mode(mode);
    refresh_canvas();
}

int web_key_waiting() {
    if (page.tool)
        return 0;
    take_keys();
    refresh_canvas();
    return page.keys.count > 0;
}

void web_idle() {
    if (page.tool)
        return;
    refresh_canvas();
    take_keys();
    if (page.keys.count > 0)
        return;
    double now = emscripten_get_now();
    if (page.polls_ms < now)
        page.polls_ms = now;  // polls never catch up on time spent elsewhere
    page.polls_ms += IDLE_WAIT_MS;
    if (page.polls_ms - now >= POLLS_AHEAD_MS)
        page_wait((int)(page.polls_ms - now));
}

int web_read_key_byte() {
    if (page.tool)
        return -1;
    for (;;) {
        take_keys();
        if (page.keys.count > 0)
            break;
        refresh_canvas();
        if (page_keys_queued() == 0)
            page_wait(READ_WAIT_MS);
    }
    return key_queue_pop(&page.keys);
}

// The Shift keys as they were when the key last read was pressed.
int web_shift_flags() { return page.keys.last_shift; }

// The page never takes the keyboard away; only a tool run has no input.
int web_input_ended() { return page.tool; }

void web_time_of_day(int* h, int* m, int* s) { page_time_of_day(h, m, s); }

void web_console_write(const char* bytes, size_t n) { page_console_write(bytes, (int)n); }

void web_console_clear() { page_console_clear(); }

void web_before_exit(int status) {
    refresh_canvas();
    page_ended(status);
    // A tool run returns to its caller through the exit, as a program does.
    if (!page.tool)
        page_park();
}

const plat_backend web_backend = {
    "browser",
    web_set_video_mode,
    nullptr,  // takes_keys: the page's keys in text mode too
    web_key_waiting,
    web_read_key_byte,
    web_shift_flags,
    web_input_ended,
    web_idle,
    web_time_of_day,
    web_console_write,
    web_console_clear,
    web_before_exit,
    nullptr,  // idle_polls: one poll at a time through idle, which keeps the polls' time
};

}  // namespace

void web_use_viewer_backend() {
    std::memset(&page, 0, sizeof page);
    key_queue_reset(&page.keys);
    plat_use_backend(&web_backend);
}

void web_use_tool_backend() {
    std::memset(&page, 0, sizeof page);
    key_queue_reset(&page.keys);
    page.tool = 1;
    plat_use_backend(&web_backend);
}
