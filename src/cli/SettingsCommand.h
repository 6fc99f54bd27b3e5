// "settings read|write|diff FILE.gcf": the general settings through the
// window's general-settings flow, with a .gcf file in place of the dialog.
#pragma once

#include <string>

#include "cli/FlowRun.h"
#include "cli/WriteMode.h"

namespace tovral::cli {

int runSettingsRead(const std::string& file, const Options& options);
int runSettingsWrite(const std::string& file, const WriteMode& mode, const Options& options);
int runSettingsDiff(const std::string& file, const Options& options);

// What settings write checks in a file before the line is taken: a .gcf the
// ini layer reads whole, each field within its range and length. Prints why
// not, naming the file as shown.
bool settingsFileAcceptable(const std::string& path, const std::string& shown);

}  // namespace tovral::cli
