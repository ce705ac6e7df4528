// kalmidx's entry: --help and --version are answered before any file is
// opened; otherwise the whole program is kalmidx_main.
#include "indexer/kalmidx.h"
#include "kalmor_version.h"
#include "platform/host_messages.h"

int main(int argc, char** argv)
{
    int status = plat_program_arguments(argc, argv, kalmidx_usage(), "kalmidx " KALMOR_VERSION);
    if (status >= 0) return status;
    kalmidx_main();
}
