// The viewer's one failure exit (codes in fatal_error.h).
#include "hanscreen/fatal_error.h"

#include <cstdio>

#include "hanscreen/video.h"
#include "platform/platform.h"

// Returns the display to text mode first, so the message is readable
// whatever phase the viewer was in, then prints
// "\n\n Error <code> ( <text> )\n\n" and ends with status 1.
void fatal_error(int16_t code, const char* text) {
    set_text_mode();
    char number[16];
    std::snprintf(number, sizeof number, "%d", (int)code);
    plat_console_puts("\n\n Error ");
    plat_console_puts(number);
    plat_console_puts(" ( ");
    plat_console_puts(text ? text : "");
    plat_console_puts(" )\n\n");
    plat_exit(1);
}
