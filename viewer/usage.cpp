// kalmor's usage and version lines.
#include "viewer/usage.h"

#include <cstdio>

#include "kalmor_version.h"
#include "platform/host_messages.h"

// Joins the version line at compile time, but builds the usage text on each call, since it names
// the folder the host path lookup gives at that moment.
const char kalmor_version_line[] = "kalmor " KALMOR_VERSION;

const char* kalmor_usage() {
    // Static, so the returned pointer outlives the call; the caller must not free it, and the next
    // call rewrites the same buffer.
    static char text[2048];
    char folder[1024];
    // A nonzero result falls back to the relative name, so the message still names a folder.
    if (plat_host_path("a:\\kalmor", folder, sizeof folder) != 0) std::snprintf(folder, sizeof folder, "kalmor");
    // A folder of up to 1023 characters plus under 1000 of fixed text fits in 2048 bytes uncut.
    std::snprintf(text, sizeof text,
                  "usage: kalmor [--help | --version]\n"
                  "\n"
                  "kalmor shows the dictionary in the folder kalmor/ under the current one\n"
                  "(here %s):\n"
                  "  kalmor.txt  the dictionary text; kalmprep makes it from a word list\n"
                  "  kalmor.idx  its index; kalmidx (or kalmprep -i) makes it\n"
                  "  kalmor.cfg  settings, if there are any\n"
                  "kalmor-sample opens the sample dictionary from anywhere.\n"
                  "\n"
                  "Keys: Enter looks up, F2 switches Hangul and English, Up and Down step through\n"
                  "the entries, Left and Right through the pages, F1 help, F3 the last words,\n"
                  "Esc quits.  Hangul typed or pasted through the terminal's input method is\n"
                  "taken too.\n",
                  folder);
    return text;
}
