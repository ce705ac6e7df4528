// The viewer's entry: start-up in text mode, the command loop in
// graphics mode, and the shut-down back in text mode.
#include "viewer/viewer.h"

#include <cstring>

#include "dict/lookup.h"
#include "dict/paths.h"
#include "dict/settings.h"
#include "haninput/automaton.h"
#include "platform/key_codes.h"
#include "haninput/line_editor.h"
#include "hancodes/codes.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/video.h"
#include "hanscreen/windows.h"
#include "platform/host_messages.h"
#include "platform/platform.h"
#include "viewer/config.h"
#include "hanscreen/fatal_error.h"
#include "viewer/help_history.h"
#include "viewer/title_status.h"

viewer_rec viewer;

namespace {

// The line on standard error after a missing file's fatal message: where
// the file was looked for, why it could not be opened, how to make it.
const char text_advice[] =
    "kalmor reads kalmor/kalmor.txt and kalmor/kalmor.idx under the current folder: make them from a word "
    "list with kalmprep WORDS -o kalmor/kalmor.txt -i kalmor/kalmor.idx, or open the sample with kalmor-sample";
const char index_advice[] =
    "make the index of kalmor/kalmor.txt with kalmidx, run in the folder above kalmor/";

const char prompt_text[] = "\xb0\xcb\xbb\xf6\xb4\xdc\xbe\xee  : ";     // "검색단어  : "
const char searched_label[] = "\xc3\xa3\xb4\xc2 \xb4\xdc\xbe\xee : ";  // "찾는 단어 : "
const char found_label[] = "\xc3\xa3\xc0\xba \xb4\xdc\xbe\xee : ";     // "찾은 단어 : "
const char nearest_label[] = "\xb1\xd9\xc1\xa2 \xb4\xdc\xbe\xee : ";   // "근접 단어 : "

const int16_t HEADWORD_ROW = 3;
const int16_t WORD_COLUMN = 12;  // the labels take columns 0-11
const int16_t WORD_MAX = 50;     // bytes of the search word, and the width rows 2-3 are blanked to
const int16_t LAST_COLUMN = 79;

// The definition box: frame on columns 0-79, rows 4-10; text inside.
const int16_t BOX_LEFT = 0, BOX_TOP = 4, BOX_RIGHT = 79, BOX_BOTTOM = 10;
const int16_t PAGE_LEFT = 1, PAGE_TOP = 5, PAGE_RIGHT = 78, PAGE_BOTTOM = 9;
const int16_t FRAME_STYLE = 1;
const int16_t PAGE_PAST_END = 1;

void print_wait_banner() {
    plat_console_puts("\n\n\n\n");
    plat_console_puts("       Wait... ^^;\n");
}

void print_exit_banner() {
    plat_console_puts("kalmor dictionary for 200LX  ");
    plat_console_puts(version_string);
    plat_console_puts("\n");
}

void draw_spaces_ascii(int count) {
    for (int i = 0; i < count; i++) draw_ascii_here(" ");
}

// The longest prefix of a Johab string, in whole characters, that takes
// at most cells cells (a code of two bytes takes two cells, as draw_text
// draws it, also a lead byte that ends the string).  Returns its length.
size_t fitting_prefix(const char* text, size_t cells) {
    const unsigned char* s = (const unsigned char*)text;
    size_t i = 0;
    while (s[i] != '\0') {
        const size_t width = is_wide_lead(s[i]) ? 2 : 1;
        if (i + width > cells) break;
        i += (size_t)code_bytes(s + i);
    }
    return i;
}

// Draws page current_page of the definition (Johab text); PAGE_PAST_END
// when the page starts past its end and nothing was drawn.
int16_t draw_current_page() {
    text_state.johab_input = 1;
    return show_text_page(PAGE_LEFT, PAGE_TOP, PAGE_RIGHT, PAGE_BOTTOM, lookup.definition, viewer.current_page,
                          settings.english_only);
}

// Rows 1-3 and page 0 of the definition after Enter, Up or Down; empties
// the search word.
void show_lookup() {
    draw_text(0, 1, " ");
    for (int i = 0; i < 79; i++) draw_text_here(" ");

    text_state.johab_input = 0;
    draw_text(0, 2, searched_label);
    text_state.johab_input = 1;
    draw_text(WORD_COLUMN, 2, viewer.search_word);
    draw_spaces_ascii(WORD_MAX - (int)std::strlen(viewer.search_word));

    if (viewer.search_word[0] != '\0') add_to_history(viewer.search_word);

    text_state.johab_input = 0;
    draw_text(0, HEADWORD_ROW, viewer.last_search_result < 0 ? nearest_label : found_label);
    text_state.johab_input = 1;
    // A headword longer than the row (68 cells after the label) is cut at
    // the last whole character that fits, so it never wraps into the
    // definition frame; the headword buffer itself is left as it is.
    char shown[HEADWORD_SIZE];
    size_t length = fitting_prefix(lookup.headword, (size_t)(LAST_COLUMN - WORD_COLUMN + 1));
    std::memcpy(shown, lookup.headword, length);
    shown[length] = '\0';
    draw_text_here(shown);
    if ((int)length < WORD_MAX) draw_spaces_ascii(WORD_MAX - (int)length);
    // Blank the rest of the row too, so a shorter headword leaves nothing
    // of a longer one before it.
    while (text_state.pos_y == 16 * HEADWORD_ROW && text_state.pos_x / 8 <= LAST_COLUMN) draw_ascii_here(" ");

    viewer.current_page = 0;
    if (draw_current_page() == PAGE_PAST_END)
        clear_cells(PAGE_LEFT, PAGE_TOP, PAGE_RIGHT, PAGE_BOTTOM);

    viewer.search_word[0] = '\0';
}

// Set while this run holds the dictionary files, so that a reset after a
// run that ended through fatal_error can give them back.
bool files_held = false;

void start_up() {
    set_idle_redraw(draw_status_line);  // read_key keeps the clock current
    print_wait_banner();
    read_config();
    files_held = true;
    const int opened = open_dictionary(VIEWER_TEXT_PATH, VIEWER_INDEX_PATH);
    if (opened == DICTIONARY_NO_TEXT) {
        plat_report_file_problem("kalmor", VIEWER_TEXT_PATH, 0, text_advice);
        fatal_error(FATAL_NO_TEXT_FILE, "");
    }
    if (opened == DICTIONARY_NO_INDEX) {
        plat_report_file_problem("kalmor", VIEWER_INDEX_PATH, 0, index_advice);
        fatal_error(FATAL_NO_INDEX_FILE, VIEWER_INDEX_PATH);
    }

    set_graphics_mode();
    init_text_state();
    clear_attributes();
    draw_title_line();

    for (char*& slot : search_history) {
        slot = static_cast<char*>(plat_alloc(HISTORY_SLOT_SIZE));
        if (slot == nullptr) fatal_error(FATAL_NO_HISTORY_SLOT, "");
        slot[0] = '\0';
    }

    clear_cells(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM);
    draw_frame(BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM, FRAME_STYLE);

    viewer.current_page = 0;
    viewer.last_search_result = 0;
    viewer.running = 1;
    viewer.search_word[0] = '\0';
}

void run_command(uint16_t key) {
    switch (key) {
    case KC_ENTER:
        trim_spaces(viewer.search_word);
        upper_ascii(viewer.search_word);
        viewer.last_search_result = find_entry(viewer.search_word);
        show_lookup();
        break;
    case KC_UP:
        previous_entry();
        show_lookup();
        break;
    case KC_DOWN:
        next_entry();
        show_lookup();
        break;
    case KC_ESC:
        viewer.running = 0;
        break;
    case KC_F1:
        show_help();
        break;
    case KC_F3:
        pick_history_word(viewer.search_word);
        break;
    case KC_LEFT:
        if (viewer.current_page > 0) viewer.current_page--;
        draw_current_page();
        break;
    case KC_RIGHT:
        viewer.current_page++;
        if (draw_current_page() == PAGE_PAST_END && viewer.current_page > 0) viewer.current_page--;
        break;
    default:  // F4-F10: editing goes on with the word as it is
        break;
    }
}

[[noreturn]] void shut_down() {
    close_dictionary();
    files_held = false;
    set_text_mode();
    plat_console_clear();
    print_exit_banner();
    plat_exit(plat_exit_status(0));  // 128 + N after a stop signal, as shells expect
}

}  // namespace

void reset_viewer() {
    if (files_held) {
        close_dictionary();
        files_held = false;
    }
    std::memset(&viewer, 0, sizeof viewer);
    reset_settings();
    reset_lookup();
    reset_text_state();
    reset_automaton_rec();
    idle_count = 0;
    set_idle_redraw(draw_status_line);
    reset_history();
}

void kalmor_main() {
    start_up();
    while (viewer.running) {
        text_state.johab_input = 0;
        draw_text(0, 1, prompt_text);
        run_command(edit_line(viewer.search_word, WORD_COLUMN, 1, WORD_MAX));
    }
    shut_down();
}
