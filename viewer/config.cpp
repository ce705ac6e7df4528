// The configuration file "a:\kalmor\kalmor.cfg", read by the rules of
// dict/config_text.h.
#include "viewer/config.h"

#include "dict/paths.h"
#include "dict/settings.h"
#include "platform/platform.h"

namespace {

int next_file_byte(void* file) { return plat_read_byte(*static_cast<plat_file*>(file)); }

}  // namespace

void read_config() {
    plat_file f = plat_open_read(VIEWER_CONFIG_PATH);
    if (f == PLAT_NO_FILE) return;
    read_config_text(next_file_byte, &f, &settings);
    plat_close(f);
}
