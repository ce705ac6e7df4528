// The configuration file: the separator and the English-only display.
#pragma once

#include "dict/config_text.h"

// Reads VIEWER_CONFIG_PATH into settings: separator and english_only as
// its lines set them, malformed lines skipped; a missing file keeps the
// defaults.  Returns nothing; changes only settings (the file is closed).
void read_config();
