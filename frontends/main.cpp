// kalmor: the dictionary viewer.  It takes no arguments.
#include <cstdio>

#include "frontends/frontend.h"
#include "viewer/viewer.h"

int main() {
    char why[512];
    if (use_best_frontend(why, sizeof why) != 0) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    kalmor_main();
}
