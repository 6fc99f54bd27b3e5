// The commands of tovral-cli and their help.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/FlowRun.h"

namespace tovral::cli {

inline constexpr const char* kVersion = TOVRAL_VERSION;

// args starts with the command's words ("log", "download", ...). Returns the
// exit status.
int runCommand(const std::vector<std::string>& args, const Options& options);

// Checks args as runCommand would, without running anything: the command's
// name ("settings read"), or nullopt with the usage error (or the help asked
// for) printed and *status set.
std::optional<std::string> checkCommand(const std::vector<std::string>& args, int* status);
// True for the commands that write files named by their arguments.
bool commandWritesFiles(const std::string& command);
// A usage error of the command named by its words ("send"): the message, the
// command's synopsis and where its help is. Returns kExitUsage.
int commandUsage(const std::string& words, const std::string& message);

// The program's --help: every command, the options and the exit statuses.
void printProgramHelp();

}  // namespace tovral::cli
