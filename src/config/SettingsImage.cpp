#include "config/SettingsImage.h"
