// kalmidx: reads the dictionary text file once and writes its index file,
// one 32-bit offset for every line (dict/format.h).  The index is written
// all or nothing: into a new file beside the old one, which replaces it
// only after a complete or stopped pass over a text that stayed as it
// was; a failed write or read, a text that changed during the pass, a
// signal or a crash leaves the old index as it was.
#include "indexer/kalmidx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dict/format.h"
#include "dict/paths.h"
#include "indexer/line_ends.h"
#include "platform/host_messages.h"
#include "platform/key_codes.h"
#include "platform/platform.h"

// Messages, KS code.
static const char MSG_TEXT_NOT_FOUND[] = "\n\n [001] Dic file not found!!!\n\n";
// The offsets of a text of 2 GiB or more would not fit the index.
static const char MSG_TEXT_TOO_LARGE[] = "\n\n [002] Dic file too large (2 GiB or more)!!!\n\n";
static const char MSG_INDEX_WRITE_FAILED[] = "\n\n [003] Index file write error!!!\n\n";
// The host could not read the text (a failing disk), or the text changed
// while it was read (another program wrote, cut or replaced it): no index
// is made of it, since the offsets would fit neither version.
static const char MSG_TEXT_READ_FAILED[] = "\n\n [005] Dic file read error!!!\n\n";
static const char MSG_INTERRUPTED[] = "\n\n [004] Interrupted: the index file was left unchanged.\n\n";
// "인덱스 파일을 만드는 중입니다.."
static const char MSG_BUILDING[] =
    "\xc0\xce\xb5\xa6\xbd\xba \xc6\xc4\xc0\xcf\xc0\xbb \xb8\xb8\xb5\xe5\xb4\xc2 "
    "\xc1\xdf\xc0\xd4\xb4\xcf\xb4\xd9..";
// "잠시만 기다리십시오.."
static const char MSG_PLEASE_WAIT[] =
    "\xc0\xe1\xbd\xc3\xb8\xb8 \xb1\xe2\xb4\xd9\xb8\xae\xbd\xca\xbd\xc3\xbf\xc0..";
// "중지 하시겠읍니까 ? (y/n)\n"
static const char MSG_ASK_STOP[] =
    "\xc1\xdf\xc1\xf6 \xc7\xcf\xbd\xc3\xb0\xda\xc0\xbe\xb4\xcf\xb1\xee ? (y/n)\n";
// "중지 되었습니다... \n"
static const char MSG_STOPPED[] =
    "\xc1\xdf\xc1\xf6 \xb5\xc7\xbe\xfa\xbd\xc0\xb4\xcf\xb4\xd9... \n";
// "아무키나 누르세요 \n"
static const char MSG_PRESS_ANY_KEY[] =
    "\xbe\xc6\xb9\xab\xc5\xb0\xb3\xaa \xb4\xa9\xb8\xa3\xbc\xbc\xbf\xe4 \n";

// The line on standard error after a file problem: where the file was
// looked for, why it failed, how to get on.
static const char TEXT_ADVICE[] =
    "kalmidx indexes kalmor/kalmor.txt under the current folder: make that file from a word list with "
    "kalmprep WORDS -o kalmor/kalmor.txt (which can write the index too, with -i kalmor/kalmor.idx)";
static const char INDEX_ADVICE[] = "kalmidx writes the index beside the text, in kalmor/";

const int EXIT_TEXT_NOT_FOUND = 1;  // also: text too large
const int EXIT_INDEX_NOT_CREATED = -1;
const int EXIT_INDEX_WRITE_FAILED = 1;
const int EXIT_TEXT_READ_FAILED = 1;

// The keyboard is looked at before every piece of this many bytes: a stop
// takes effect at the first byte of a piece.  Small enough that a key is
// seen at once, large enough that looking costs nothing.
const size_t KEY_CHECK_BYTES = 4096;

// Bytes asked of the text file at a time (a zero-copy view).
const size_t READ_VIEW_BYTES = 256 * 1024;
// Offsets gathered before they are handed to the file layer.
const size_t INDEX_FLUSH_BYTES = PLAT_WRITE_GATHER_BYTES;
const size_t INDEX_BUFFER_SIZE =
    INDEX_FLUSH_BYTES + (max_offsets_for(KEY_CHECK_BYTES) + 1) * INDEX_ENTRY_SIZE;

struct kalmidx_rec {
    plat_file text_file;
    plat_file index_file;
    offset_scanner scan;
    int keep_going;  // cleared when the user confirms a stop
    int write_failed;
    line_end_check line_ends;
    size_t index_used;  // bytes waiting in index_buffer
    unsigned char index_buffer[INDEX_BUFFER_SIZE];
};

static kalmidx_rec kalmidx;

void reset_kalmidx() {
    kalmidx.text_file = PLAT_NO_FILE;
    kalmidx.index_file = PLAT_NO_FILE;
    reset_offset_scanner(&kalmidx.scan);
    kalmidx.keep_going = 1;
    kalmidx.write_failed = 0;
    reset_line_end_check(&kalmidx.line_ends);
    kalmidx.index_used = 0;
}

// One key, an extended key (0 and its scan code) read whole so that its
// scan code is never taken for a key of its own.  -1 at the end of input.
static int read_whole_key() {
    int k = plat_read_key_byte();
    if (k == 0) plat_read_key_byte();
    return k;
}

// Handles every key waiting: Esc asks whether to stop and reads the answer,
// y or Y confirms; any other key is read and ignored.
static void check_keys() {
    while (kalmidx.keep_going && !plat_stop_signal() && plat_key_waiting()) {
        if (read_whole_key() != KC_ESC) continue;
        plat_console_puts(MSG_ASK_STOP);
        int answer = read_whole_key();
        if (answer == 'y' || answer == 'Y') {
            plat_console_puts(MSG_STOPPED);
            kalmidx.keep_going = 0;
        }
    }
}

static void flush_index() {
    if (kalmidx.index_used == 0 || kalmidx.write_failed) return;
    if (plat_write(kalmidx.index_file, kalmidx.index_buffer, kalmidx.index_used) != 0)
        kalmidx.write_failed = 1;
    kalmidx.index_used = 0;
}

// Runs the offset rule over the whole text file, or up to the byte at
// which a stop took effect, or up to a failed write or read.
static void index_pass() {
    // Never more than the text can hold: a file that grew past the limit
    // since its size was checked is cut there.
    int64_t room = MAX_TEXT_FILE_SIZE - 1;
    for (;;) {
        size_t want = room < int64_t(READ_VIEW_BYTES) ? size_t(room) : READ_VIEW_BYTES;
        const unsigned char* data = nullptr;
        size_t got = want > 0 ? plat_read_view(kalmidx.text_file, &data, want) : 0;
        if (got == 0) break;  // end of the file, or a read error
        room -= int64_t(got);
        check_line_ends(&kalmidx.line_ends, data, got);
        for (size_t at = 0; at < got; at += KEY_CHECK_BYTES) {
            if (plat_stop_signal()) return;
            check_keys();
            if (!kalmidx.keep_going || plat_stop_signal()) return;
            size_t n = got - at < KEY_CHECK_BYTES ? got - at : KEY_CHECK_BYTES;
            size_t count = scan_offsets(&kalmidx.scan, data + at, n,
                                        kalmidx.index_buffer + kalmidx.index_used);
            kalmidx.index_used += count * INDEX_ENTRY_SIZE;
            if (kalmidx.index_used >= INDEX_FLUSH_BYTES) flush_index();
            if (kalmidx.write_failed) return;
        }
    }
}

void kalmidx_main() {
    reset_kalmidx();
    kalmidx.text_file = plat_open_read(INDEXER_TEXT_PATH);
    int64_t size = kalmidx.text_file == PLAT_NO_FILE ? -1 : plat_seek_end(kalmidx.text_file);
    if (size < 0 || plat_seek(kalmidx.text_file, 0) != 0) {
        plat_console_puts(MSG_TEXT_NOT_FOUND);
        plat_report_file_problem("kalmidx", INDEXER_TEXT_PATH, 0, TEXT_ADVICE);
        plat_exit(EXIT_TEXT_NOT_FOUND);
    }
    if (size >= MAX_TEXT_FILE_SIZE) {
        plat_close(kalmidx.text_file);
        plat_console_puts(MSG_TEXT_TOO_LARGE);
        plat_exit(EXIT_TEXT_NOT_FOUND);
    }
    kalmidx.index_file = plat_create_replacement(INDEXER_INDEX_PATH);
    if (kalmidx.index_file == PLAT_NO_FILE) {
        plat_close(kalmidx.text_file);
        plat_report_file_problem("kalmidx", INDEXER_INDEX_PATH, 1, INDEX_ADVICE);
        plat_exit(EXIT_INDEX_NOT_CREATED);
    }

    plat_console_puts(MSG_BUILDING);
    plat_console_puts(MSG_PLEASE_WAIT);
    index_pass();
    if (plat_stop_signal()) {
        plat_discard(kalmidx.index_file);
        plat_close(kalmidx.text_file);
        plat_console_puts(MSG_INTERRUPTED);
        plat_exit(plat_exit_status(EXIT_INDEX_WRITE_FAILED));
    }
    flush_index();
    const bool read_failed = plat_read_failed(kalmidx.text_file) || plat_file_changed(kalmidx.text_file);
    if (kalmidx.write_failed || read_failed) {
        plat_discard(kalmidx.index_file);
    } else if (plat_install(kalmidx.index_file) != 0) {
        kalmidx.write_failed = 1;
    }
    plat_close(kalmidx.text_file);
    if (read_failed) {
        plat_console_puts(MSG_TEXT_READ_FAILED);
        plat_exit(EXIT_TEXT_READ_FAILED);
    }
    if (kalmidx.write_failed) {
        plat_console_puts(MSG_INDEX_WRITE_FAILED);
        plat_exit(EXIT_INDEX_WRITE_FAILED);
    }
    report_line_ends(&kalmidx.line_ends);
    plat_console_puts(MSG_PRESS_ANY_KEY);
    plat_wait_key();
    plat_exit(plat_exit_status(0));
}

const char* kalmidx_usage() {
    static char text[2048];
    char path[1024];
    if (plat_host_path(INDEXER_TEXT_PATH, path, sizeof path) != 0)
        std::snprintf(path, sizeof path, "kalmor/kalmor.txt");
    std::snprintf(text, sizeof text,
                  "usage: kalmidx [--help | --version]\n"
                  "\n"
                  "kalmidx reads kalmor/kalmor.txt under the current folder (here\n"
                  "%s) and writes its index, kalmor/kalmor.idx, beside it.\n"
                  "Esc, then y, stops it early.  kalmprep makes the text from a word list.\n",
                  path);
    return text;
}
