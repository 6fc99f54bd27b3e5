// "records read|write FILE.eep": the message records through the window's
// record flow, with a .eep file in place of the editor.
#pragma once

#include <string>

#include "cli/FlowRun.h"

namespace tovral::cli {

int runRecordsRead(const std::string& file, const Options& options);
int runRecordsWrite(const std::string& file, bool verify, const Options& options);
// 0: the device's records match the file; 1: they differ; 2 and up: errors.
int runRecordsDiff(const std::string& file, const Options& options);

}  // namespace tovral::cli
