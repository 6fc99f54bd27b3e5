// "records read|write FILE.eep": the message records through the window's
// record flow, with a .eep file in place of the editor.
#pragma once

#include <string>

#include "cli/FlowRun.h"
#include "cli/WriteMode.h"

namespace tovral::cli {

int runRecordsRead(const std::string& file, const Options& options);
int runRecordsWrite(const std::string& file, const WriteMode& mode, const Options& options);
// 0: the device's records match the file; 1: they differ; 2 and up: errors.
int runRecordsDiff(const std::string& file, const Options& options);

// What records write checks before the line is taken: a clean record file
// whose every record the record memory holds as it stands. Prints why not,
// naming the file as shown.
bool recordsFileAcceptable(const std::string& path, const std::string& shown);

}  // namespace tovral::cli
