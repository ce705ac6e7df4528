// kalmidx's entry: the whole program is kalmidx_main, after the host
// start-up (standard descriptors, signals).
#include "indexer/kalmidx.h"
#include "platform/platform.h"

int main()
{
    plat_start();
    kalmidx_main();
}
