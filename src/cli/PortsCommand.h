// "ports": what Com1..Com4 of Tovral.ini stand for, and the serial devices present.
#pragma once

#include "cli/Console.h"

namespace tovral::cli {

int runPorts(Verbosity verbosity);

}  // namespace tovral::cli
