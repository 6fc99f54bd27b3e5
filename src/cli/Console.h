// What a device action shows, on a terminal instead of a window: the memo
// lines on standard error with --verbose, progress on standard error when it
// is a terminal, and the modal questions answered without asking anybody.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/action/ActionHost.h"
#include "core/action/Prompts.h"

namespace tovral::cli {

enum class Verbosity { Quiet, Normal, Verbose };

// Exit statuses of tovral-cli.
enum ExitStatus {
  kExitOk = 0,
  kExitFault = 1,  // communication fault or a failed verify
  kExitUsage = 2,
  kExitPort = 3,  // the port cannot be opened
  kExitFile = 4,  // a file that cannot be read or written
};

// Done of total, exchanges per second and time left, rewritten in place on a
// terminal; silent when standard error is not one.
class Progress {
 public:
  explicit Progress(Verbosity verbosity);
  ~Progress();
  // total: the exchanges the pass will take; 0 when they cannot be known
  // ahead (the record passes, whose length follows what is read). Such a pass
  // is measured by its gauge, counted in gaugeUnit ("records").
  void start(const std::string& what, int total, const std::string& gaugeUnit = "");
  void step(int done);
  // One more exchange of the running pass.
  void tick() { step(done_ + 1); }
  // The flow's gauge; used for the share done and the time left when the
  // number of exchanges is not known.
  void setGaugeMaximum(int maximum) {
    gaugeMaximum_ = maximum;
    gaugeStarted_ = std::chrono::steady_clock::now();
  }
  void setGaugePosition(int position) { gaugePosition_ = position; }
  void finish();

 private:
  bool shown_ = false;
  bool active_ = false;
  std::string what_;
  int total_ = 0;
  int done_ = 0;
  std::string gaugeUnit_;
  int gaugeMaximum_ = 0;
  int gaugePosition_ = 0;
  std::chrono::steady_clock::time_point gaugeStarted_;  // a batch's gauge starts anew
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point lastDrawn_;
};

class ConsoleHost : public ActionHost {
 public:
  ConsoleHost(Verbosity verbosity, Progress& progress)
      : verbosity_(verbosity), progress_(progress) {}

  void addMemoLine(const std::string& bytes) override;
  void setGaugeMaximum(int maximum) override { progress_.setGaugeMaximum(maximum); }
  void setGaugePosition(int position) override { progress_.setGaugePosition(position); }
  // Nothing is kept: what the action did is in its result.
  void clearMemo() override {}
  void setStatusText(const std::string&) override {}
  void SetActionsEnabled(bool) override {}
  void setTerminalButtonEnabled(bool) override {}
  void pause(int milliseconds) override;
  void exchanged() override { progress_.tick(); }

 private:
  Verbosity verbosity_;
  Progress& progress_;
};

// Questions answered for a program that nobody watches: a failed read is
// never ignored (writing after it would put zeros on the device), and every
// other question gets its safe answer. Nothing is printed here: what the
// user reads comes from the action's result.
class ConsolePrompts : public Prompts {
 public:
  PromptButton message(const MessageRequest& request) override;
  std::optional<std::string> fileName(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> inputText(const std::string&, const std::string&,
                                       const std::string&) override {
    return std::nullopt;
  }
};

// Device or file text as a terminal shows it, the one way every message of
// tovral-cli quotes such bytes: control bytes (C0, DEL, C1) as "\xNN".
std::string printable(const std::string& bytes);

// Problems of a file that is refused, one a line, the first ten and then how
// many more.
void printProblems(const std::string& file, const std::vector<std::string>& problems);

}  // namespace tovral::cli
