// One command on several units at once: --port given more than once. Each
// port gets a process of its own (this program again, with that one port),
// so every unit has its own line, lease and signal handling, and a unit that
// fails or hangs up never stops the others. The processes report here: their
// JSON on a pipe, their messages on another (shown with the port's name in
// front), their progress on a third (one line per port on a terminal). At the
// end one summary table, or with --json one object that holds every port's.
#pragma once

#include <string>
#include <vector>

#include "cli/FlowRun.h"

namespace tovral::cli {

// command: the command's words and arguments, in which {port} (the port's
// short name) and {n} (its place, from 1) are replaced for each port.
// Returns the worst exit status of them all. Prints its own JSON with --json.
int runFleet(const std::vector<std::string>& command, const Options& options);

// True once runFleet has printed its JSON object (a refusal before the
// ports ran leaves that to the one report of the process).
bool fleetReportPrinted();

// "Com2", "ttyUSB0", "pts7": the name {port} stands for, safe in a file name.
std::string portShortName(const std::string& word);
// The words with {port} and {n} replaced.
std::string substitutePort(const std::string& text, const std::string& port, int n);

}  // namespace tovral::cli
