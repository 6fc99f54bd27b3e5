// Runs one of the window's device-action flows from the command line and
// turns its result into messages and an exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"

namespace tovral::cli {

// A port as the user named it ("Com2", "/dev/ttyUSB0") and what it chooses.
struct PortWord {
  std::string word;
  PortChoice choice;
};
// Com1 to Com4 (any case) or an absolute device path; false for anything else.
bool parsePortWord(const std::string& text, PortChoice& choice);

// What every command gets from the program's own options.
struct Options {
  Verbosity verbosity = Verbosity::Normal;
  std::vector<PortWord> ports;  // none: Tovral.ini's; several: a fleet run
  int baudRate = 0;             // 0: Tovral.ini's
  bool json = false;            // the report on standard output at the end
  bool showSecrets = false;     // passwords and PINs in messages and the report
  // The port of a command run on one port, with the line speed chosen.
  PortChoice port() const;
};

// The exit status an action's result stands for: a cancel counts as success,
// since the command-line editors cancel on purpose (a read writes nothing
// back); the command decides what its own cancel means.
int exitStatus(const ActionResult& result);
// Prints why the action did not end as asked (nothing for done or cancelled,
// nor for a write that reads back otherwise than written: the command names
// what differs).
void reportResult(const ActionResult& result);

// A write that every exchange acknowledged, read back complete, with bytes
// that are not as written.
inline bool verifyDiffers(const ActionResult& result) {
  return result.verify.asked && result.verify.complete && !result.verify.differing.empty();
}

// What a command tells after a signal stopped its action: how far it got and
// what the device holds now.
struct StopReport {
  std::string file;       // the file the command writes to the device, or reads into
  std::string untouched;  // what a stop while reading leaves as it was: "no file was written"
};

struct FlowRun {
  explicit FlowRun(const Options& options);
  ~FlowRun();
  FlowRun(const FlowRun&) = delete;
  FlowRun& operator=(const FlowRun&) = delete;

  // Runs flow (which takes the context) with progress over `total` units
  // (one an exchange); 0: not known ahead, progress then follows the flow's
  // gauge, counted in gaugeUnit. The result goes into the report and is
  // printed as reportResult does, or, when SIGINT or SIGTERM stopped it, as
  // reportStopped() does.
  ActionResult run(const std::string& what, int total, const std::string& unit,
                   const std::function<ActionResult(const ActionContext&)>& flow,
                   const std::string& gaugeUnit = "", const StopReport& report = {});

  // The exit status of a result: 130 (SIGINT) or 143 (SIGTERM) for an action
  // a signal stopped, else exitStatus(result).
  int status(const ActionResult& result) const;
  // True when SIGINT or SIGTERM came since the run was made.
  bool interrupted() const { return interrupt.interrupted(); }
  // Prints where a signal stopped the action and what the device now holds.
  void reportStopped(const ActionResult& result, const StopReport& report) const;

  Verbosity verbosity;
  ConsolePrompts prompts;
  Progress progress;
  ConsoleHost host;
  LineOwner line;
  // Set by SIGINT and SIGTERM for as long as the run lives; the context's
  // stop, so that the action ends between two exchanges.
  Event stop{Event::Reset::Manual};
  InterruptGuard interrupt{stop};
  ActionContext context;

 private:
  Prompts* previous_;
};

// A diff command's status: 0 the same, kExitDiffers when something differs,
// and errors from 2 up, a communication fault as kExitDiffFault.
inline constexpr int kExitDiffers = 1;
int diffStatus(const FlowRun& run, const ActionResult& result);

// A file refused before any action: the report says so; kExitFile.
int fileRefused();

// A file the command must read: exists and can be opened. Prints why not.
bool readableFile(const std::string& path);

}  // namespace tovral::cli
