// "table read|write commands|events FILE": the command and event tables
// through the window's table flow, with a file in place of the dialog.
#pragma once

#include <string>

#include "cli/FlowRun.h"
#include "cli/WriteMode.h"

namespace tovral::cli {

int runTableRead(int mode, const std::string& file, const Options& options);
int runTableWrite(int mode, const std::string& file, const WriteMode& how, const Options& options);
// 0: the device's table matches the file; 1: it differs; 2 and up: errors.
int runTableDiff(int mode, const std::string& file, const Options& options);

// What table write checks before the line is taken: the captions (which
// decide the rows) can be read, and the file is one of this table with a key
// for every row. Prints why not, naming the file as shown.
bool tableFileAcceptable(int mode, const std::string& file, const std::string& shown,
                         const std::string& captions);

}  // namespace tovral::cli
