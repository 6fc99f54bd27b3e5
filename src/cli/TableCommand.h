// "table read|write commands|events FILE": the command and event tables
// through the window's table flow, with a file in place of the dialog.
#pragma once

#include <string>

#include "cli/FlowRun.h"

namespace tovral::cli {

int runTableRead(int mode, const std::string& file, const Options& options);
int runTableWrite(int mode, const std::string& file, bool verify, const Options& options);
// 0: the device's table matches the file; 1: it differs; 2 and up: errors.
int runTableDiff(int mode, const std::string& file, const Options& options);

}  // namespace tovral::cli
