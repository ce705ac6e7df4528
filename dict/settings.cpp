/*
 * Starts the live settings as a copy of the defaults, and restores them by assignment.
 */
#include "dict/settings.h"

const settings_rec default_settings = {'/', 0};
settings_rec settings = default_settings;

void reset_settings() { settings = default_settings; }
