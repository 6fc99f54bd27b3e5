// Runs one of the window's device-action flows from the command line and
// turns its result into messages and an exit status.
#pragma once

#include <functional>
#include <string>

#include "cli/Console.h"
#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"

namespace tovral::cli {

// What every command gets from the words before it.
struct Options {
  Verbosity verbosity = Verbosity::Normal;
  PortChoice port;  // nothing chosen: Tovral.ini's
};

// The exit status an action's result stands for: a cancel counts as success,
// since the command-line editors cancel on purpose (a read writes nothing
// back); the command decides what its own cancel means.
int exitStatus(const ActionResult& result);
// Prints why the action did not end as asked (nothing for done or cancelled).
void reportResult(const ActionResult& result);

struct FlowRun {
  explicit FlowRun(const Options& options);
  ~FlowRun();
  FlowRun(const FlowRun&) = delete;
  FlowRun& operator=(const FlowRun&) = delete;

  // Runs flow (which takes the context) with progress over `exchanges`
  // exchanges; 0: not known ahead, progress then follows the flow's gauge,
  // counted in gaugeUnit. The result is printed as reportResult does.
  ActionResult run(const std::string& what, int exchanges,
                   const std::function<ActionResult(const ActionContext&)>& flow,
                   const std::string& gaugeUnit = "");

  Verbosity verbosity;
  ConsolePrompts prompts;
  Progress progress;
  ConsoleHost host;
  LineOwner line;
  ActionContext context;

 private:
  Prompts* previous_;
};

// A file the command must read: exists and can be opened. Prints why not.
bool readableFile(const std::string& path);

}  // namespace tovral::cli
