// "ports": what Com1..Com4 of Tovral.ini stand for, and the serial devices present.
#pragma once

#include "cli/FlowRun.h"

namespace tovral::cli {

int runPorts(const Options& options);

}  // namespace tovral::cli
