// Preloaded into kalmor by the terminal test (LD_PRELOAD): a system on
// which no UTF-8 locale is installed.  Every locale whose name says UTF-8
// is refused, as setlocale refuses a locale that does not exist; any
// other goes on to the C library.
#include <dlfcn.h>

#include <clocale>
#include <cstring>

extern "C" char* setlocale(int category, const char* name) {
    using setlocale_fn = char* (*)(int, const char*);
    static setlocale_fn real = (setlocale_fn)dlsym(RTLD_NEXT, "setlocale");
    if (name && (strcasestr(name, "utf-8") || strcasestr(name, "utf8")))
        return nullptr;
    return real(category, name);
}
