#include "dict/settings.h"

settings_rec settings = {'/', 0};

void reset_settings() {
    settings.separator = '/';
    settings.english_only = 0;
}
