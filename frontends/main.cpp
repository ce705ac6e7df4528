// kalmor: the dictionary viewer.  It takes no arguments but --help and
// --version, which it answers before it opens anything.
#include <cstdio>

#include "frontends/frontend.h"
#include "platform/host_messages.h"
#include "platform/platform.h"
#include "viewer/usage.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
    plat_start();
    int status = plat_program_arguments(argc, argv, kalmor_usage(), kalmor_version_line);
    if (status >= 0) return status;
    char why[512];
    if (use_best_frontend(why, sizeof why) != 0) {
        std::fprintf(stderr, "%s\n", why);
        return 1;
    }
    kalmor_main();
}
