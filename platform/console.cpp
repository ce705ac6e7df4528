// The text console backend: standard output for text, standard input for
// keys.  Used by kalmidx and by the viewer's text-mode phases.
//
// Output is KS code; on a UTF-8 locale it is transcoded with iconv.
// Input from a terminal is read without echo and without waiting for a
// line, and the escape sequences of the cursor and function keys become
// the two-byte form of the PC keyboard (0, scan code).  The terminal's
// settings are put back at every exit: plat_exit, a return from main and
// the signals that end a program.  Input that is not a terminal is taken
// byte for byte; at its end no key is ever waiting again.
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/host_signals.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <iconv.h>
#include <langinfo.h>
#include <clocale>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// ------------------------------------------------------ key sequences

// Final byte of "ESC [ ... x" or "ESC O ... x" -> scan code.
struct final_key {
    unsigned char final_byte;
    unsigned char scan;
};
static const final_key final_keys[] = {
    {'A', SCAN_UP}, {'B', SCAN_DOWN}, {'C', SCAN_RIGHT}, {'D', SCAN_LEFT}, {'H', SCAN_HOME}, {'F', SCAN_END}, {'P', SCAN_F1}, {'Q', SCAN_F2}, {'R', SCAN_F3}, {'S', SCAN_F4},  // vt100 PF1-PF4, xterm
};

// Number of "ESC [ n ~" -> scan code (vt220, rxvt, xterm, Linux console).
struct tilde_key {
    int number;
    unsigned char scan;
};
static const tilde_key tilde_keys[] = {
    {1, SCAN_HOME},
    {7, SCAN_HOME},  // 7, 8: rxvt
    {4, SCAN_END},
    {8, SCAN_END},
    {2, SCAN_INSERT},
    {3, SCAN_DELETE},
    {5, SCAN_PGUP},
    {6, SCAN_PGDN},
    {11, SCAN_F1},
    {12, SCAN_F2},
    {13, SCAN_F3},
    {14, SCAN_F4},
    {15, SCAN_F5},
    {17, SCAN_F6},
    {18, SCAN_F7},
    {19, SCAN_F8},
    {20, SCAN_F9},
    {21, SCAN_F10},
    {23, SCAN_F11},
    {24, SCAN_F12},
};

// "ESC [ [ x": the Linux console's F1-F5.
static const final_key linux_function_keys[] = {
    {'A', SCAN_F1},
    {'B', SCAN_F2},
    {'C', SCAN_F3},
    {'D', SCAN_F4},
    {'E', SCAN_F5},
};

// "ESC O x" from the numeric keypad in application mode: the character
// the key shows.
static const char keypad_chars[] = "j*k+l,m-n.o/p0q1r2s3t4u5v6w7x8y9X=M\r";

// A sequence longer than this is no key; it is dropped as noise.
const size_t MAX_SEQUENCE = 32;

static int scan_of_final(const final_key* table, size_t count, unsigned char c) {
    for (size_t i = 0; i < count; i++)
        if (table[i].final_byte == c) return table[i].scan;
    return -1;
}

static unsigned char plain_key(unsigned char c) {
    if (c == 127) return KC_BACKSPACE;  // the Backspace of most terminals
    if (c == 10) return KC_ENTER;       // Enter arrives as a line feed
    return c;
}

static int lone_escape(unsigned char out[2], size_t* used) {
    out[0] = KC_ESC;
    *used = 1;
    return 1;
}

static int extended(int scan, size_t len, unsigned char out[2], size_t* used) {
    *used = len;
    if (scan < 0) return 0;  // a key without a code: swallowed
    out[0] = 0;
    out[1] = (unsigned char)scan;
    return 2;
}

int console_decode_key(const unsigned char* in, size_t n, int more_may_come,
                       unsigned char out[2], size_t* used) {
    *used = 0;
    if (n == 0) return 0;
    if (in[0] != 27) {
        out[0] = plain_key(in[0]);
        *used = 1;
        return 1;
    }
    if (n == 1) return more_may_come ? 0 : lone_escape(out, used);
    unsigned char kind = in[1];
    if (kind != '[' && kind != 'O') return lone_escape(out, used);  // Esc, then another key

    size_t i = 2;
    if (kind == '[' && n > 2 && in[2] == '[') {
        if (n == 3) return more_may_come ? 0 : lone_escape(out, used);
        return extended(scan_of_final(linux_function_keys, sizeof linux_function_keys / sizeof *linux_function_keys, in[3]),
                        4, out, used);
    }
    // Parameters (digits and ';'), then one final byte.
    int first_number = -1;
    bool in_first = true;
    while (i < n && in[i] >= 0x30 && in[i] <= 0x3F) {
        if (in[i] >= '0' && in[i] <= '9' && in_first) {
            if (first_number < 0) first_number = 0;
            if (first_number < 10000) first_number = first_number * 10 + (in[i] - '0');
        } else {
            in_first = false;
        }
        i++;
        if (i > MAX_SEQUENCE) {
            *used = i;
            return 0;
        }
    }
    while (i < n && in[i] >= 0x20 && in[i] <= 0x2F) {  // intermediate bytes
        i++;
        if (i > MAX_SEQUENCE) {
            *used = i;
            return 0;
        }
    }
    if (i == n) return more_may_come ? 0 : lone_escape(out, used);
    unsigned char c = in[i];
    if (c < 0x40 || c > 0x7E) return lone_escape(out, used);  // not a sequence after all
    size_t len = i + 1;

    if (c == '~') {
        int scan = -1;
        for (const tilde_key& t : tilde_keys)
            if (t.number == first_number) scan = t.scan;
        return extended(scan, len, out, used);
    }
    if (kind == 'O') {
        for (size_t k = 0; keypad_chars[k]; k += 2)
            if ((unsigned char)keypad_chars[k] == c) {
                out[0] = plain_key((unsigned char)keypad_chars[k + 1]);
                *used = len;
                return 1;
            }
    }
    return extended(scan_of_final(final_keys, sizeof final_keys / sizeof *final_keys, c), len, out, used);
}

// ------------------------------------------------------------- state

// Bytes read from standard input wait in raw_bytes until they are
// decoded into key bytes, which wait in key_bytes.
const size_t RAW_CAPACITY = 256;
const size_t KEY_CAPACITY = 2 * RAW_CAPACITY;

// Everything the console backend remembers between calls.
struct console_rec {
    // transcoder
    bool iconv_tried;  // iconv_cd has been opened (or failed to)
    iconv_t iconv_cd;
    // output
    int out_mode;  // -1 not yet known, 0 raw bytes, 1 UTF-8
    char carry;    // a lead byte held back for its trail byte
    bool have_carry;
    // terminal
    bool hooks_installed;  // the exit and signal hooks are in place (once a process)
    bool keyboard_started;
    bool tty_in;   // standard input is a terminal
    bool raw_set;  // its settings are changed; saved_termios holds the old ones
    struct termios saved_termios;
    // keyboard
    unsigned char raw_bytes[RAW_CAPACITY];
    size_t raw_len;
    long raw_time;  // when the last raw bytes came
    unsigned char key_bytes[KEY_CAPACITY];
    size_t key_head, key_tail;
    bool input_done;  // standard input has ended
    long last_look_us;
    long last_clock_us;
    bool look_first;  // the next waiting test looks at standard input at once
    long clock_interval;
    long clock_countdown;  // calls until the next time check
};

static console_rec initial_console() {
    console_rec c;
    memset(&c, 0, sizeof c);
    c.iconv_cd = (iconv_t)-1;
    c.out_mode = -1;
    c.look_first = true;
    c.clock_interval = 1;
    c.clock_countdown = 1;
    return c;
}

static console_rec con = initial_console();

// --------------------------------------------------------- transcoder

static bool ks_byte(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

size_t console_ks_to_utf8(const char* in, size_t n, int at_end, std::string* out) {
    if (!con.iconv_tried) {
        con.iconv_tried = true;
        con.iconv_cd = iconv_open("UTF-8", "EUC-KR");
    }
    const unsigned char* p = (const unsigned char*)in;
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80 || !ks_byte(c)) {
            // ASCII, or a byte that starts no KS character: as it is.
            out->push_back((char)c);
            i++;
            continue;
        }
        if (i + 1 == n) {
            if (!at_end) break;  // its trail byte may come with the next write
            out->push_back((char)c);
            i++;
            continue;
        }
        if (!ks_byte(p[i + 1])) {
            out->push_back((char)c);
            i++;
            continue;
        }
        char pair[2] = {(char)c, (char)p[i + 1]};
        char buf[8];
        char* src = pair;
        size_t left = 2;
        char* dst = buf;
        size_t room = sizeof buf;
        if (con.iconv_cd != (iconv_t)-1 && iconv(con.iconv_cd, &src, &left, &dst, &room) != (size_t)-1 && left == 0) {
            out->append(buf, (size_t)(dst - buf));
        } else {
            // A code with no character assigned: its two bytes as they are.
            if (con.iconv_cd != (iconv_t)-1) iconv(con.iconv_cd, nullptr, nullptr, nullptr, nullptr);
            out->append(pair, 2);
        }
        i += 2;
    }
    return i;
}

// ------------------------------------------------------------- output

static bool locale_is_utf8() {
    const char* old = setlocale(LC_CTYPE, nullptr);
    char saved[256] = "C";
    if (old) snprintf(saved, sizeof saved, "%s", old);
    bool utf8 = false;
    if (setlocale(LC_CTYPE, "")) {
        const char* cs = nl_langinfo(CODESET);
        utf8 = cs && (strcmp(cs, "UTF-8") == 0 || strcmp(cs, "utf8") == 0 || strcmp(cs, "UTF8") == 0);
    }
    setlocale(LC_CTYPE, saved);
    return utf8;
}

static void console_write(const char* bytes, size_t n) {
    if (con.out_mode < 0) con.out_mode = locale_is_utf8() ? 1 : 0;
    if (con.out_mode == 0) {
        fwrite(bytes, 1, n, stdout);
    } else {
        std::string text;
        std::string out;
        if (con.have_carry) {
            text.push_back(con.carry);
            con.have_carry = false;
        }
        text.append(bytes, n);
        size_t done = console_ks_to_utf8(text.data(), text.size(), 0, &out);
        if (done < text.size()) {
            con.carry = text[done];
            con.have_carry = true;
        }
        fwrite(out.data(), 1, out.size(), stdout);
    }
    fflush(stdout);
}

static void flush_carry() {
    if (con.have_carry) {
        fputc(con.carry, stdout);
        con.have_carry = false;
    }
    fflush(stdout);
}

static void console_clear() {
    flush_carry();
    if (isatty(STDOUT_FILENO)) fputs("\x1b[2J\x1b[H", stdout);
    fflush(stdout);
}

// ---------------------------------------------------------- terminal

static void restore_terminal() {
    if (con.raw_set) {
        tcsetattr(STDIN_FILENO, TCSANOW, &con.saved_termios);
        con.raw_set = false;
    }
}

// The same from a signal handler: tcsetattr(3) is async-signal-safe.
static void restore_terminal_on_signal() {
    if (con.raw_set) tcsetattr(STDIN_FILENO, TCSANOW, &con.saved_termios);
}

static void set_raw_terminal() {
    struct termios t = con.saved_termios;
    t.c_lflag &= ~(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) con.raw_set = true;
}

// After a stop (plat_on_continue): the raw settings again, when they were
// on; tcsetattr(3) is async-signal-safe.
static void raw_again_on_signal() {
    if (con.raw_set) set_raw_terminal();
}

// A signal that ends the program: the terminal is put back, then the
// signal takes its default course.  A stop gives the terminal back too
// and takes it again when the program continues.
static void on_signal(int sig) {
    int e = errno;
    restore_terminal();
    plat_raise_default(sig);
    // Only a stop comes back here, once the program continues.
    struct sigaction again;
    memset(&again, 0, sizeof again);
    again.sa_handler = on_signal;
    sigemptyset(&again.sa_mask);
    sigaction(sig, &again, nullptr);
    set_raw_terminal();
    errno = e;
}

static void catch_signal(int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (old.sa_handler != SIG_DFL) return;  // ignored or handled by someone else
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

static void start_keyboard() {
    if (con.keyboard_started) return;
    con.keyboard_started = true;
    con.tty_in = isatty(STDIN_FILENO);
    if (!con.tty_in || tcgetattr(STDIN_FILENO, &con.saved_termios) != 0) {
        con.tty_in = false;
        return;
    }
    if (!con.hooks_installed) {
        con.hooks_installed = true;
        atexit(restore_terminal);
        plat_on_fatal_signal(restore_terminal_on_signal);
        plat_on_continue(raw_again_on_signal);
        catch_signal(SIGINT);
        catch_signal(SIGTERM);
        catch_signal(SIGHUP);
        catch_signal(SIGQUIT);
        catch_signal(SIGTSTP);
    }
    set_raw_terminal();
}

// ---------------------------------------------------------- keyboard

// A lone Esc is told from the start of a sequence by this silence.
const long ESCAPE_WAIT_MS = 30;
// key_waiting looks at standard input when LOOK_US have passed since it
// last looked, so a key is seen within a few milliseconds while a tight
// loop pays one poll(2) per LOOK_US.  The clock itself is read only every
// clock_interval calls; the interval adapts so that the clock is read
// about every CLOCK_US_LOW..CLOCK_US_HIGH, whatever the caller's pace.
const long LOOK_US = 2000;
const long CLOCK_US_LOW = 100, CLOCK_US_HIGH = 500;
const long MAX_CLOCK_INTERVAL = 4096;
const int IDLE_MS = 5;          // one empty poll: 201 of them make about a second
const int STOP_CHECK_MS = 100;  // a blocking key read looks for a stop signal this often

static long now_us() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

static long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static size_t keys_queued() { return con.key_tail - con.key_head; }

static void push_key(unsigned char b) {
    if (con.key_head > 0 && con.key_tail == KEY_CAPACITY) {
        memmove(con.key_bytes, con.key_bytes + con.key_head, con.key_tail - con.key_head);
        con.key_tail -= con.key_head;
        con.key_head = 0;
    }
    con.key_bytes[con.key_tail++] = b;
}

static void decode_raw() {
    size_t at = 0;
    bool complete = con.input_done || (con.raw_len > 0 && now_ms() - con.raw_time >= ESCAPE_WAIT_MS);
    while (at < con.raw_len && KEY_CAPACITY - keys_queued() >= 2) {
        if (!con.tty_in) {
            push_key(con.raw_bytes[at++]);
            continue;
        }
        unsigned char out[2];
        size_t used = 0;
        int r = console_decode_key(con.raw_bytes + at, con.raw_len - at, !complete, out, &used);
        if (used == 0) break;
        at += used;
        for (int k = 0; k < r; k++) push_key(out[k]);
    }
    memmove(con.raw_bytes, con.raw_bytes + at, con.raw_len - at);
    con.raw_len -= at;
}

// Waits up to timeout_ms (-1: without end) for standard input and takes
// what has come.
static void take_input(int timeout_ms) {
    if (con.input_done || con.raw_len == RAW_CAPACITY) return;
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0) return;  // a signal; the caller loops
    if (r == 0) return;
    if (p.revents & POLLNVAL) {
        con.input_done = true;
        return;
    }
    ssize_t got = read(STDIN_FILENO, con.raw_bytes + con.raw_len, RAW_CAPACITY - con.raw_len);
    if (got > 0) {
        con.raw_len += (size_t)got;
        con.raw_time = now_ms();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        con.input_done = true;
    }
}

static void look(long now) {
    con.look_first = false;
    take_input(0);
    decode_raw();
    con.last_look_us = now;
}

static int console_key_waiting() {
    if (con.key_tail != con.key_head) return 1;
    if (con.raw_len) {
        decode_raw();  // an Esc whose wait may be over
        if (keys_queued()) return 1;
    }
    if (con.input_done) return 0;
    if (--con.clock_countdown > 0) return 0;
    long now = now_us();
    long span = now - con.last_clock_us;
    con.last_clock_us = now;
    if (span < CLOCK_US_LOW && con.clock_interval < MAX_CLOCK_INTERVAL) con.clock_interval *= 2;
    else if (span > CLOCK_US_HIGH && con.clock_interval > 1) con.clock_interval /= 2;
    con.clock_countdown = con.clock_interval;
    if (con.look_first || now - con.last_look_us >= LOOK_US) {
        start_keyboard();
        look(now);
    }
    return keys_queued() > 0;
}

static int console_read_key_byte() {
    start_keyboard();
    fflush(stdout);
    while (!keys_queued()) {
        decode_raw();
        if (keys_queued()) break;
        if (con.input_done) {
            if (con.raw_len == 0) return -1;
            continue;  // decode_raw finishes the rest now
        }
        // A stop signal ends the wait (plat_catch_signals): the poll is
        // cut by it, and looked at again at least this often in case the
        // signal came just before the poll began.
        if (plat_stop_signal()) return KC_ESC;
        int timeout = STOP_CHECK_MS;
        if (con.raw_len) {
            long left = ESCAPE_WAIT_MS - (now_ms() - con.raw_time);
            timeout = left > 0 ? (int)left : 0;
        }
        take_input(timeout);
    }
    con.look_first = true;  // the next waiting test looks at once
    con.clock_countdown = 1;
    con.clock_interval = 1;
    return con.key_bytes[con.key_head++];
}

static int console_shift_flags() { return 0; }

static int console_input_ended() {
    start_keyboard();
    return con.input_done && con.raw_len == 0 && keys_queued() == 0;
}

static void console_idle() {
    start_keyboard();
    if (keys_queued()) return;
    if (con.input_done) {
        poll(nullptr, 0, IDLE_MS);
        return;
    }
    take_input(IDLE_MS);
    decode_raw();
    con.last_look_us = now_us();
    con.clock_countdown = 1;
    con.clock_interval = 1;
}

static void console_time_of_day(int* h, int* m, int* s) {
    time_t t = time(nullptr);
    struct tm tm;
    if (!localtime_r(&t, &tm)) {
        *h = *m = *s = 0;
        return;
    }
    *h = tm.tm_hour;
    *m = tm.tm_min;
    *s = tm.tm_sec;
}

static void console_set_video_mode(int) {}

static void console_before_exit(int) {
    flush_carry();
    restore_terminal();
}

static const plat_backend console_backend = {
    "console",
    console_set_video_mode,
    nullptr,  // takes_keys: always
    console_key_waiting,
    console_read_key_byte,
    console_shift_flags,
    console_input_ended,
    console_idle,
    console_time_of_day,
    console_write,
    console_clear,
    console_before_exit,
    nullptr,  // one poll at a time
};

const plat_backend* plat_console_backend() { return &console_backend; }

void console_reset() {
    console_before_exit(0);
    console_rec fresh = initial_console();
    fresh.iconv_tried = con.iconv_tried;
    fresh.iconv_cd = con.iconv_cd;
    fresh.hooks_installed = con.hooks_installed;
    con = fresh;
}
