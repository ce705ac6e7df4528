// The help window, the search history and the list picker over it.
#include "viewer/help_history.h"

#include <cstring>

#include "hanscreen/effects.h"
#include "hanscreen/render.h"
#include "hanscreen/text_state.h"
#include "hanscreen/windows.h"
#include "platform/key_codes.h"
#include "haninput/line_editor.h"
#include "platform/platform.h"

const char* const help_lines[3] = {
    // <F1> help  <F2> 한글 영문 전환   <F3> 검색 했던 단어 보기
    ("<F1> help  <F2> \xc7\xd1\xb1\xdb \xbf\xb5\xb9\xae \xc0\xfc\xc8\xaf   "
     "<F3> \xb0\xcb\xbb\xf6 \xc7\xdf\xb4\xf8 \xb4\xdc\xbe\xee \xba\xb8\xb1\xe2 "),
    // <Up> 전 단어 보기  <Dn> 다음 단어 보기
    "<Up> \xc0\xfc \xb4\xdc\xbe\xee \xba\xb8\xb1\xe2  <Dn> \xb4\xd9\xc0\xbd \xb4\xdc\xbe\xee \xba\xb8\xb1\xe2 ",
    // <-   앞 Page 보기  ->   다음 Page 보기
    "<-   \xbe\xd5 Page \xba\xb8\xb1\xe2  ->   \xb4\xd9\xc0\xbd Page \xba\xb8\xb1\xe2 ",
};

char* search_history[HISTORY_SLOTS];

namespace {

// Copies a word into an 80-byte buffer, cut to 79 bytes.
void copy_word(char* to, const char* from) {
    std::strncpy(to, from, HISTORY_SLOT_SIZE - 1);
    to[HISTORY_SLOT_SIZE - 1] = '\0';
}

// One list row of the picker: the item and spaces up to the list width.
struct list_view {
    char* const* items;
    int16_t column, row, width;
};

void draw_item(const list_view& v, int index, int list_row) {
    draw_text(v.column, (int16_t)(v.row + list_row), v.items[index]);
    pad_spaces((int16_t)(v.width - (int16_t)std::strlen(v.items[index])));
}

void draw_item_highlighted(const list_view& v, int index, int list_row) {
    save_attributes();
    text_state.attributes |= reverse;
    draw_item(v, index, list_row);
    restore_attributes();
}

// Rows 0..rows-1 show items first..first+rows-1, then the bar.
void draw_list(const list_view& v, int first, int rows, int selected, int bar_row) {
    for (int i = 0; i < rows; i++) draw_item(v, first + i, i);
    draw_item_highlighted(v, selected, bar_row);
}

}  // namespace

void reset_history() {
    for (char*& slot : search_history) {
        plat_free(slot);
        slot = nullptr;
    }
}

void show_help() {
    popup_window* window = open_window(2, 3, 65, 7, 1);
    text_state.johab_input = 0;
    for (int i = 0; i < 3; i++) draw_text(5, (int16_t)(4 + i), help_lines[i]);
    read_key();
    close_window(window);
}

void pick_history_word(char* word) {
    popup_window* window = open_window(2, 4, 79, 8, 1);
    int16_t r = pick_from_list(search_history, 4, 5, 3, HISTORY_SLOTS);
    close_window(window);
    // An empty slot (Enter on an empty history) is no choice: the word
    // typed so far stays, as after Esc.
    if (r >= 0 && search_history[r][0] != '\0') copy_word(word, search_history[r]);
}

void add_to_history(const char* word) {
    if (word[0] == '\0') return;
    for (int i = 0; i < HISTORY_SLOTS; i++) {
        char* slot = search_history[i];
        if (std::strcmp(slot, word) == 0) return;
        if (slot[0] == '\0') {
            copy_word(slot, word);
            return;
        }
        if (i == HISTORY_SLOTS - 1) {
            // Full and new: everything moves one slot on, slot 29's word is dropped.
            for (int j = HISTORY_SLOTS - 1; j > 0; j--) copy_word(search_history[j], search_history[j - 1]);
            copy_word(search_history[0], word);
        }
    }
}

int16_t pick_from_list(char* const* items, int16_t column, int16_t row, int16_t rows, int16_t count) {
    int width = 1;
    int filled = 0;
    for (int i = 0; i < count; i++) {
        int length = (int)std::strlen(items[i]);
        if (length > width) width = length;
        if (length > 0) filled++;
    }
    list_view v = {items, column, row, (int16_t)width};
    text_state.johab_input = 1;

    int selected = 0;
    int bar_row = 0;
    draw_list(v, 0, rows, 0, 0);
    for (;;) {
        uint16_t key = read_key();
        if (key == KC_ENTER) return (int16_t)selected;
        if (key == KC_ESC) return -1;
        if (key == KC_UP) {
            int old = selected;
            if (selected > 0) selected--;
            if (bar_row == 0) {
                draw_item_highlighted(v, selected, 0);
                for (int i = 1; i < rows; i++) draw_item(v, selected + i, i);
            } else {
                draw_item(v, old, bar_row);
                bar_row--;
                draw_item_highlighted(v, selected, bar_row);
            }
        } else if (key == KC_DOWN) {
            int old = selected;
            if (selected < count - 1) selected++;
            if (items[selected][0] == '\0') {
                // The bar never moves onto an empty item.
                if (selected > old) selected--;
                continue;
            }
            if (bar_row == rows - 1) {
                for (int i = 0; i < rows - 1; i++) draw_item(v, selected - rows + 1 + i, i);
                draw_item_highlighted(v, selected, rows - 1);
            } else {
                draw_item(v, old, bar_row);
                bar_row++;
                draw_item_highlighted(v, selected, bar_row);
            }
        } else if (key == KC_HOME) {
            selected = 0;
            bar_row = 0;
            draw_list(v, 0, rows, 0, 0);
        } else if (key == KC_END) {
            // An empty list keeps item 0 selected, with the bar on row 0.
            selected = filled > 0 ? filled - 1 : 0;
            bar_row = (filled < rows ? filled : rows) - 1;
            if (bar_row < 0) bar_row = 0;
            draw_list(v, selected - bar_row, rows, selected, bar_row);
        }
    }
}
