// The terminal frontend: the 80x12 screen as characters, with ncursesw.
//
// Each cell of the video memory is read back to the character whose
// glyph it shows (hanscreen/screen_reader.h), told which code the
// renderer drew there (hanscreen/drawn_codes.h) so that codes sharing a
// glyph show as themselves, and printed at the same column of the same
// row, in reverse video where the cell is inverted.  A cell whose pixels
// are no character (half of a full-width one under a pop-up window's
// edge) is shown blank.  Only decoded glyphs are ever printed, so no byte
// of the dictionary can reach the terminal as a control sequence.  The
// screen is brought up to date at each keyboard poll, only when the video
// memory or the drawn codes changed (the hosts' one rule, plat_frame_due),
// then only for rows whose bytes or codes changed, and only changed cells
// are drawn (ncurses sends only what differs).  Waiting for a key sleeps
// in poll() on standard input (term_wait_input).
//
// Hangul that arrives as characters (an input method, a paste) is typed
// as the 2-set keys that make it, composed as Hangul in either input mode
// (frontends/typed_text.h); other characters beyond ASCII are ignored.
//
// The characters are the locale's (LC_CTYPE).  When the environment's
// locale is not UTF-8 (no LANG at all, LC_ALL=C), the frontend takes an
// installed UTF-8 locale for its own character handling instead, so that
// Hangul shows: a terminal emulator of today speaks UTF-8 whatever the
// shell's variables say.  Only when the system has none does it say so,
// before the screen opens (waiting for Enter, so that it is read) and
// again after it closes.
//
// Curses is on only in graphics mode; text mode is the terminal as the
// program found it, written through the console backend.  Curses is
// ended at the switch to text mode, at exit, and at any other process
// exit; SIGINT, SIGTERM and SIGHUP only set a flag (plat_catch_signals)
// that the keyboard turns into an endless Esc, so the viewer leaves its
// normal way; a fatal signal gives the terminal back from its handler, and
// so does SIGTSTP, after which the screen is drawn again whole.
#include "frontends/frontend.h"
#include "frontends/typed_text.h"
#include "hanscreen/drawn_codes.h"
#include "hanscreen/screen_reader.h"
#include "platform/backend.h"
#include "platform/host_signals.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/platform.h"

#include <curses.h>
#include <term.h>

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int SCREEN_COLUMNS = 80;
const int SCREEN_ROWS = 12;
const int ROW_BYTES = 8 * VIDEO_LINE_BYTES;  // video bytes of one text row in each bank
const int IDLE_WAIT_MS = PLAT_POLL_MS;       // one empty poll; the status line redraws every 201 of them
const int ESCAPE_DELAY_MS = 25;              // a lone Esc is told from an escape sequence this fast
// A dead terminal (its input at end of file) makes every timed read fail
// at once; after this many instant failures in a row the input has ended.
const int DEAD_INPUT_READS = 200;

const char ENLARGE_REQUEST[] = "Please enlarge the terminal to at least 80x12.";
const char NO_UTF8_WARNING[] =
    "kalmor: this system has no UTF-8 locale, so Hangul and other signs show as '?'; "
    "install one (on Debian: apt-get install locales-all) and run kalmor again.";
const char PRESS_ENTER[] = "Press Enter to start kalmor.";
// UTF-8 locales tried first, before the list of installed ones is read:
// glibc's C.UTF-8 (Debian and most others have it under either name).
const char* const UTF8_LOCALES[] = {"C.UTF-8", "C.utf8"};
const size_t LOCALE_NAME_MAX = 128;
const uint32_t NO_CHARACTER = 0xFFFD;  // what the screen reader gives a cell of no glyph

struct terminal_rec {
    SCREEN* screen;
    int active;                                        // curses is on: graphics mode
    int too_small;                                     // the enlarge request is on the terminal
    int need_full;                                     // redraw every cell (start, resize)
    plat_shown_frame drawn_frame;                      // the frame as last drawn
    unsigned char drawn[VIDEO_MEMORY_SIZE];            // video memory as last drawn
    drawn_code drawn_as[SCREEN_ROWS][SCREEN_COLUMNS];  // and the codes it was drawn with
    screen_cell shown[SCREEN_ROWS][SCREEN_COLUMNS];    // cells as last drawn
    wchar_t placeholder;
    key_queue keys;  // the keys typed, as the bytes the viewer reads
    int instant_failures;
    int input_lost;
    int curses_may_hold;  // ncurses may hold read bytes that poll() cannot see
    int quiet;            // a wait just ended with no input: no key to look for
    int no_utf8;          // no UTF-8 locale exists: said again after the screen closes
};
terminal_rec term;

// What a fatal signal needs to give the terminal back while curses holds
// it, made ready before curses starts, since a signal handler may only
// write(2) and tcsetattr(3): the terminal's own strings that leave the
// alternate screen, end keypad mode, show the cursor and reset the
// attributes, and the settings the terminal had before curses.
const size_t RESTORE_BYTES_MAX = 256;
struct signal_restore_rec {
    char bytes[RESTORE_BYTES_MAX];
    size_t length;
    struct termios before;
    int have_before;
    volatile sig_atomic_t curses_on;
};
signal_restore_rec restore_rec;

// Appends a terminfo string without its padding ("$<5>"); nothing when
// the terminal has no such capability or it would not fit.
void add_restore_string(const char* name) {
    const char* cap = tigetstr(const_cast<char*>(name));
    if (cap == nullptr || cap == (const char*)-1) return;
    for (const char* p = cap; *p; p++) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        if (restore_rec.length + 1 >= RESTORE_BYTES_MAX) return;
        restore_rec.bytes[restore_rec.length++] = *p;
    }
}

extern "C" void restore_terminal_on_signal() {
    if (!restore_rec.curses_on) return;
    size_t done = 0;
    while (done < restore_rec.length) {
        ssize_t w = write(STDOUT_FILENO, restore_rec.bytes + done, restore_rec.length - done);
        if (w <= 0) break;
        done += size_t(w);
    }
    if (restore_rec.have_before) tcsetattr(STDIN_FILENO, TCSANOW, &restore_rec.before);
}

int input_over() { return plat_stop_signal() || term.input_lost; }

void end_curses() {
    if (term.active) {
        endwin();
        term.active = 0;
        restore_rec.curses_on = 0;
    }
    std::fflush(stdout);
}

extern "C" void end_curses_at_exit() { end_curses(); }

// ------------------------------------------------------------- drawing

// What the terminal shows for a cell's character: the character itself
// when it is a printable glyph of the locale, else the placeholder.
wchar_t printable(uint32_t ch, int want_width) {
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || (ch >= 0xD800 && ch < 0xE000) || ch > 0x10FFFF)
        return term.placeholder;
    int w = wcwidth((wchar_t)ch);
    if (w < 1 || w > want_width)
        return term.placeholder;
    return (wchar_t)ch;
}

void put_char(int row, int column, wchar_t ch, attr_t attr) {
    wchar_t text[2] = {ch, 0};
    cchar_t cc;
    setcchar(&cc, text, attr, 0, nullptr);
    mvadd_wch(row, column, &cc);
}

// Draws cell `column` of a decoded row; the second cell of a pair is
// drawn with its first.  Columns stay aligned: a full-width character the
// terminal shows one column wide is followed by a space.
void draw_cell(int row, int column, const screen_cell* cells) {
    const screen_cell& cell = cells[column];
    if (cell.ch == NO_CHARACTER) {
        put_char(row, column, L' ', cell.reversed ? A_REVERSE : A_NORMAL);
        return;
    }
    attr_t attr = cell.reversed ? A_REVERSE : A_NORMAL;
    if (cell.width == 2 && column + 1 < SCREEN_COLUMNS) {
        wchar_t ch = printable(cell.ch, 2);
        put_char(row, column, ch, attr);
        if (wcwidth(ch) != 2)
            put_char(row, column + 1, L' ', cells[column + 1].reversed ? A_REVERSE : A_NORMAL);
    } else if (cell.width == 0 && column > 0 && cells[column - 1].width == 2) {
        // drawn with the cell before
    } else {
        put_char(row, column, printable(cell.ch, 1), attr);
    }
}

int same_cell(const screen_cell& a, const screen_cell& b) {
    return a.ch == b.ch && a.width == b.width && a.reversed == b.reversed;
}

int row_changed(const unsigned char* mem, int row) {
    int even = video_line_offset(16 * row), odd = video_line_offset(16 * row + 1);
    return std::memcmp(term.drawn + even, mem + even, ROW_BYTES) != 0 ||
           std::memcmp(term.drawn + odd, mem + odd, ROW_BYTES) != 0 ||
           std::memcmp(term.drawn_as[row], drawn_codes[row], sizeof term.drawn_as[row]) != 0;
}

void draw_row(const unsigned char* mem, int row, int full) {
    screen_cell cells[SCREEN_COLUMNS];
    read_screen_row_as_drawn(mem, drawn_codes[row], row, cells);
    screen_cell* old = term.shown[row];
    int first = -1, last = -1;
    for (int c = 0; c < SCREEN_COLUMNS; c++)
        if (full || !same_cell(cells[c], old[c])) {
            if (first < 0) first = c;
            last = c;
        }
    if (first < 0)
        return;
    // A pair is drawn whole, whichever of its halves changed.
    if (first > 0 && (cells[first].width == 0 || old[first].width == 0))
        first--;
    if (last + 1 < SCREEN_COLUMNS && (cells[last].width == 2 || old[last].width == 2))
        last++;
    for (int c = first; c <= last; c++)
        draw_cell(row, c, cells);
    std::memcpy(old, cells, sizeof cells);
}

void show_enlarge_request() {
    erase();
    int n = (int)sizeof ENLARGE_REQUEST - 1;
    mvaddnstr(0, 0, ENLARGE_REQUEST, COLS < n ? COLS : n);
    refresh();
}

// After a stop, the terminal may have been given back (SIGTSTP) or left
// to whatever ran meanwhile (SIGSTOP): its settings changed, its screen
// written over.  Curses is left and resumed, which sets the program's
// terminal settings, the alternate screen and the keypad again, and every
// cell is drawn again.
void resume_after_stop() {
    endwin();
    clearok(curscr, TRUE);
    term.need_full = 1;
}

// Brings the terminal up to date with the video memory.
void refresh_terminal() {
    if (!term.active)
        return;
    if (plat_take_continued())
        resume_after_stop();
    if (LINES < SCREEN_ROWS || COLS < SCREEN_COLUMNS) {
        if (!term.too_small || term.need_full)
            show_enlarge_request();
        term.too_small = 1;
        term.need_full = 0;
        return;
    }
    if (term.too_small) {
        term.too_small = 0;
        term.need_full = 1;
    }
    if (!term.need_full && !plat_frame_due(&term.drawn_frame))
        return;
    const unsigned char* mem = plat_video_memory();
    int full = term.need_full || !term.drawn_frame.valid;
    if (full)
        erase();
    for (int row = 0; row < SCREEN_ROWS; row++)
        if (full || row_changed(mem, row))
            draw_row(mem, row, full);
    std::memcpy(term.drawn, mem, VIDEO_MEMORY_SIZE);
    std::memcpy(term.drawn_as, drawn_codes, sizeof term.drawn_as);
    plat_frame_shown(&term.drawn_frame);
    term.need_full = 0;
    refresh();
}

// ------------------------------------------------------------ keyboard

// Key codes of the keys ncurses decodes (the KEY_ names are curses').
struct function_key {
    int curses;
    int code;
};
const function_key function_keys[] = {
    {KEY_UP, KC_UP},
    {KEY_DOWN, KC_DOWN},
    {KEY_LEFT, KC_LEFT},
    {KEY_RIGHT, KC_RIGHT},
    {KEY_HOME, KC_HOME},
    {KEY_END, KC_END},
    {KEY_PPAGE, KC_PGUP},
    {KEY_NPAGE, KC_PGDN},
    {KEY_IC, KC_INSERT},
    {KEY_DC, KC_DELETE},
    {KEY_A1, KC_HOME},
    {KEY_A3, KC_PGUP},
    {KEY_C1, KC_END},
    {KEY_C3, KC_PGDN},  // keypad corners
    {KEY_F(11), KC_F11},
    {KEY_F(12), KC_F12},
    {KEY_BACKSPACE, KC_BACKSPACE},
    {KEY_ENTER, KC_ENTER},
};

int curses_key_code(int key) {
    if (key >= KEY_F(1) && key <= KEY_F(10))
        return KC_F1 + (key - KEY_F(1));
    for (const function_key& f : function_keys)
        if (f.curses == key)
            return f.code;
    return 0;
}

int char_key_code(wint_t ch) {
    switch (ch) {
    case 10:
    case 13: return KC_ENTER;
    case 8:
    case 127: return KC_BACKSPACE;
    default: break;
    }
    if (ch < 0x20)
        return (int)ch;  // Esc, Tab and the control letters
    return 0;
}

// get_wch with the file layer's notice signal held: ncurses takes a wait
// for the rest of an escape sequence that a signal cut short as the end
// of it, which would make an arrow key an Esc and two characters.  A
// notice that came meanwhile is taken as get_wch returns, before its key.
int read_wch(wint_t* ch) {
    plat_hold_notice_signal(1);
    const int r = get_wch(ch);
    plat_hold_notice_signal(0);
    return r;
}

// After an Esc: whether it came together with a printable character, as
// a terminal sends Alt (Meta) and a key.  The PC keyboard gives such a
// key as an extended key the viewer ignores, never as Esc, so both bytes
// are dropped; anything else that followed is put back to be read next.
int alt_combination() {
    timeout(0);
    wint_t next = 0;
    int r = read_wch(&next);
    if (r == OK && next >= 32 && next < 127)
        return 1;
    if (r == OK)
        unget_wch((wchar_t)next);
    else if (r == KEY_CODE_YES)
        ungetch((int)next);
    return 0;
}

// One read from the terminal, waiting up to wait_ms; queues the key.
// Returns 0 when nothing was read.
int read_terminal(int wait_ms) {
    timeout(wait_ms);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    wint_t ch = 0;
    int r = read_wch(&ch);
    term.curses_may_hold = r != ERR;
    if (r == ERR) {
        clock_gettime(CLOCK_MONOTONIC, &t1);
        long ms = (t1.tv_sec - t0.tv_sec) * 1000 + (t1.tv_nsec - t0.tv_nsec) / 1000000;
        if (wait_ms > 0 && ms * 2 < wait_ms) {
            if (++term.instant_failures >= DEAD_INPUT_READS)
                term.input_lost = 1;
        } else if (wait_ms > 0) {
            term.instant_failures = 0;  // it waited its time (a read of 0 ms tells nothing)
        }
        return 0;
    }
    term.instant_failures = 0;
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
        term.need_full = 1;
        refresh_terminal();
        return 1;
    }
    if (r == OK && ch == 27 && alt_combination())
        return 1;
    if (r == OK && ch >= 0x20 && ch != 0x7F) {
        typed_key typed[TYPED_KEYS_MAX];
        size_t n = typed_text_keys((uint32_t)ch, typed);
        for (size_t i = 0; i < n; i++)
            key_queue_push(&term.keys, typed[i].code, typed[i].shift);
        return 1;
    }
    int shift = 0;
    int code = terminal_key_code(r == KEY_CODE_YES, (unsigned)ch, &shift);
    key_queue_push(&term.keys, code, shift);
    return 1;
}

// -------------------------------------------------------------- locale

int ctype_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

// Whether LC_CTYPE could be set to name and is UTF-8 there; LC_CTYPE is
// as it was when not.
int try_utf8_ctype(const char* name) {
    char before[LOCALE_NAME_MAX];
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    std::snprintf(before, sizeof before, "%s", now ? now : "C");
    if (std::setlocale(LC_CTYPE, name) && ctype_is_utf8())
        return 1;
    std::setlocale(LC_CTYPE, before);
    return 0;
}

// Sets LC_CTYPE alone to an installed UTF-8 locale: C.UTF-8, else the
// environment's own language in UTF-8 (ko_KR.eucKR: ko_KR.UTF-8), else
// the first UTF-8 locale `locale -a` lists.  Returns 0, LC_CTYPE
// unchanged, when there is none.  The other categories stay the
// environment's.
int use_utf8_ctype() {
    for (const char* name : UTF8_LOCALES)
        if (try_utf8_ctype(name))
            return 1;
    char name[LOCALE_NAME_MAX];
    const char* own = std::setlocale(LC_CTYPE, nullptr);
    std::snprintf(name, sizeof name, "%s", own ? own : "C");
    name[std::strcspn(name, ".@")] = 0;
    if (std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0) {
        std::strncat(name, ".UTF-8", sizeof name - std::strlen(name) - 1);
        if (try_utf8_ctype(name))
            return 1;
    }
    FILE* list = popen("locale -a 2>/dev/null", "r");
    if (!list)
        return 0;
    int found = 0;
    while (!found && std::fgets(name, sizeof name, list)) {
        name[std::strcspn(name, "\r\n")] = 0;
        const char* dot = std::strchr(name, '.');
        if (dot && (strncasecmp(dot, ".utf8", 5) == 0 || strncasecmp(dot, ".utf-8", 6) == 0))
            found = try_utf8_ctype(name);
    }
    pclose(list);
    return found;
}

// The warning on a screen of its own: the full screen would cover it at
// once.  Waits for Enter (or the end of the input) before the screen opens.
void say_no_utf8_before_screen() {
    std::fprintf(stderr, "%s\n%s", NO_UTF8_WARNING, PRESS_ENTER);
    std::fflush(stderr);
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
    }
    std::fprintf(stderr, "\n");
}

// The environment's locale, LC_CTYPE made UTF-8 when it is not and the
// system has such a locale; the warning when it has none.
void take_locale() {
    std::setlocale(LC_ALL, "");
    if (!ctype_is_utf8() && !use_utf8_ctype()) {
        term.no_utf8 = 1;
        say_no_utf8_before_screen();
    }
}

// --------------------------------------------------------------- modes

void start_curses() {
    std::fflush(stdout);
    if (!term.screen) {
        term.screen = newterm(nullptr, stdout, stdin);
        if (!term.screen) {
            static const char msg[] = "\nkalmor: the terminal could not be set up.\n";
            plat_console_write(msg, sizeof msg - 1);
            plat_exit(1);
        }
        set_term(term.screen);
        cbreak();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, TRUE);
        set_escdelay(ESCAPE_DELAY_MS);
        leaveok(stdscr, TRUE);
        curs_set(0);
        // Ours, not ncurses' own (which would end the program at once).
        plat_catch_signals();
        init_screen_reader();
        term.placeholder = wcwidth(0xFFFD) == 1 ? (wchar_t)0xFFFD : L'?';
    } else {
        reset_prog_mode();
        curs_set(0);
    }
    term.active = 1;
    restore_rec.curses_on = 1;
    term.need_full = 1;
    term.too_small = 0;
    clearok(curscr, TRUE);
    refresh_terminal();
}

// ------------------------------------------------------------ backend

// Text mode is the terminal as the program found it, cleared as the
// BIOS clears the screen when it sets a mode.
void term_set_video_mode(int mode) {
    if (mode == 6) {
        start_curses();
    } else {
        end_curses();
        plat_console_clear();
    }
}

// Curses takes the keys in graphics mode; after a stop signal the
// keyboard is an endless Esc in either mode.  Otherwise text mode reads
// the console's keyboard.
int term_takes_keys() { return term.active || input_over(); }

int term_key_waiting() {
    if (input_over())
        return 1;
    if (term.keys.count > 0)
        return 1;
    refresh_terminal();
    if (term.quiet) {
        // The wait before this look ended with nothing to read; a byte
        // that came since wakes the next wait at once.
        term.quiet = 0;
        return 0;
    }
    read_terminal(0);
    return term.keys.count > 0 || input_over();
}

// Sleeps in poll() on standard input for up to ms.  ncurses may hold
// bytes of its own from its last read, which poll() would not see: then
// one short wait through ncurses comes first, as term_idle waits.  A
// signal (a resize, a stop) cuts the wait short; the next look handles
// it.  Input at its end makes poll() return at once and the read find
// nothing: that counts toward the dead input as in read_terminal.
void term_wait_input(int ms) {
    term.quiet = 0;
    if (input_over())
        return;
    refresh_terminal();
    if (term.keys.count > 0)
        return;
    if (term.curses_may_hold) {
        read_terminal(ms < IDLE_WAIT_MS ? ms : IDLE_WAIT_MS);
        return;
    }
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r == 0) {
        term.quiet = 1;
        term.instant_failures = 0;
    } else if (r > 0 && !read_terminal(0)) {
        if (++term.instant_failures >= DEAD_INPUT_READS)
            term.input_lost = 1;
    }
}

int term_idle_polls(int polls) { return plat_timed_idle_polls(term_wait_input, polls); }

void term_idle() {
    if (input_over())
        return;
    refresh_terminal();
    if (term.keys.count == 0)
        read_terminal(IDLE_WAIT_MS);
}

int term_read_key_byte() {
    for (;;) {
        if (input_over())
            return KC_ESC;  // Esc until the viewer has left
        if (term.keys.count > 0)
            break;
        refresh_terminal();
        read_terminal(100);
    }
    return key_queue_pop(&term.keys);
}

// Text mode after a stop signal: the console's keyboard reports no Shift.
int term_shift_flags() { return term.active ? term.keys.last_shift : 0; }

// In graphics mode input ends only with a stop signal.
int term_input_ended() { return input_over(); }

// The console's settings come back after this (plat_exit).
void term_before_exit(int) {
    end_curses();
    if (term.no_utf8)
        std::fprintf(stderr, "%s\n", NO_UTF8_WARNING);
}

// Empty fields: the clock and the text console are the console's.
const plat_backend terminal_rec_backend = {
    "terminal",
    term_set_video_mode,
    term_takes_keys,
    term_key_waiting,
    term_read_key_byte,
    term_shift_flags,
    term_input_ended,
    term_idle,
    nullptr,  // time_of_day
    nullptr,  // console_write
    nullptr,  // console_clear
    term_before_exit,
    term_idle_polls,
};

}  // namespace

int terminal_key_code(int is_key, unsigned value, int* shift) {
    *shift = 0;
    if (is_key)
        return curses_key_code((int)value);
    // Shift cannot be seen in a terminal: a printable character is typed
    // as text is (an upper-case letter with right Shift).
    typed_key typed[TYPED_KEYS_MAX];
    if (value >= 0x20 && value < 0x7F && typed_text_keys(value, typed) == 1) {
        *shift = typed[0].shift;
        return typed[0].code;
    }
    return char_key_code((wint_t)value);
}

const plat_backend* terminal_backend() {
    int err = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
        return nullptr;
    restore_rec.length = 0;
    add_restore_string("rmcup");
    add_restore_string("rmkx");
    add_restore_string("cnorm");
    add_restore_string("sgr0");
    restore_rec.have_before = tcgetattr(STDIN_FILENO, &restore_rec.before) == 0;
    del_curterm(cur_term);
    take_locale();
    plat_on_fatal_signal(restore_terminal_on_signal);
    std::atexit(end_curses_at_exit);
    return &terminal_rec_backend;
}
