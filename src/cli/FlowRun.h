// Runs one of the window's device-action flows from the command line and
// turns what it reported into an exit status.
#pragma once

#include <functional>
#include <string>

#include "cli/Console.h"

namespace tovral::cli {

struct FlowRun {
  explicit FlowRun(Verbosity verbosity);
  ~FlowRun();
  FlowRun(const FlowRun&) = delete;
  FlowRun& operator=(const FlowRun&) = delete;

  // Runs flow (which takes the host) with progress over `exchanges` exchanges.
  // Returns kExitOk when the flow ended with "Ok" (or, for a flow whose editor
  // cancels on purpose, without a fault), kExitFault on "Communication fault!",
  // kExitPort when the line could not be taken.
  // exchanges 0: not known ahead; progress then follows the flow's gauge,
  // counted in gaugeUnit.
  int run(const std::string& what, int exchanges, const std::function<void(ActionHost&)>& flow,
          const std::string& gaugeUnit = "");

  Verbosity verbosity;
  ConsolePrompts prompts;
  Progress progress;
  ConsoleHost host;

 private:
  Prompts* previous_;
};

// A file the command must read: exists and can be opened. Prints why not.
bool readableFile(const std::string& path);

}  // namespace tovral::cli
