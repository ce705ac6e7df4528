// kalmidx's entry: --help and --version are answered before any file is
// opened; otherwise the whole program is kalmidx_main.  The host start-up
// (standard descriptors, signals) comes first of all; a closed pipe or a
// file size limit is a failed write.
#include "indexer/kalmidx.h"
#include "kalmor_version.h"
#include "platform/host_messages.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    plat_start();
    plat_write_signals_as_errors();
    int status = plat_program_arguments(argc, argv, kalmidx_usage(), "kalmidx " KALMOR_VERSION);
    if (status >= 0) return status;
    kalmidx_main();
}
