// "log download FILE [--erase]": the log download of the window, without one.
#pragma once

#include <string>

#include "cli/FlowRun.h"

namespace tovral::cli {

struct LogOptions {
  std::string file;
  bool erase = false;
};

// Faults in a row (time-outs, wrong checksums, error sentences, with no count
// or record between them) after which the download gives up: the window
// keeps asking until the user presses Stop, a script cannot.
inline constexpr int kFaultsInRowToGiveUp = 3;

int runLogDownload(const LogOptions& log, const Options& options);

}  // namespace tovral::cli
