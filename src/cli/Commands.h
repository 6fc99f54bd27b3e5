// The commands of tovral-cli and their help.
#pragma once

#include <string>
#include <vector>

#include "cli/FlowRun.h"

namespace tovral::cli {

// args starts with the command's words ("log", "download", ...). Returns the
// exit status.
int runCommand(const std::vector<std::string>& args, const Options& options);

}  // namespace tovral::cli
