// "settings read|write|diff FILE.gcf": the general settings through the
// window's general-settings flow, with a .gcf file in place of the dialog.
#pragma once

#include <string>

#include "cli/Console.h"

namespace tovral::cli {

int runSettingsRead(const std::string& file, Verbosity verbosity);
int runSettingsWrite(const std::string& file, bool verify, Verbosity verbosity);
int runSettingsDiff(const std::string& file, Verbosity verbosity);

}  // namespace tovral::cli
