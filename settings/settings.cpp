#include "settings/settings.h"

Settings settings;

void settings_reset() { settings = Settings{}; }
