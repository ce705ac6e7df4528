// kalmidx's entry: the whole program is kalmidx_main.
#include "indexer/kalmidx.h"

int main()
{
    kalmidx_main();
}
