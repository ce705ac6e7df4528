// kalmor on DOS: the viewer straight on the DOS host seam (platform/dos/),
// which draws into the screen itself and reads the BIOS keyboard.  It
// takes no arguments; the start-up has checked the processor already.
#include "platform/platform.h"
#include "viewer/viewer.h"

int main() {
    plat_start();
    kalmor_main();
}
