// What a device action shows, on a terminal instead of a window: the memo
// lines on standard error with --verbose, progress on standard error when it
// is a terminal, and the modal questions answered without asking anybody.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Report.h"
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
  // The diff commands, which say "differs" with 1 as diff(1) does: a
  // communication fault there.
  kExitDiffFault = 5,
};

// Done of total, the rate once it means something and the time left, drawn
// in place on standard error when it is a terminal (the line cleared, cut to
// the terminal's width, so nothing is left behind), or handed to the fleet
// run that started this process, one line a report, on progressFd. Silent
// otherwise, and with --quiet.
class Progress {
 public:
  explicit Progress(Verbosity verbosity);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // total: the units the pass will take ("bytes", "rows", "records"); 0 when
  // they cannot be known ahead (the record passes, whose length follows what
  // is read). Such a pass is measured by its gauge, counted in gaugeUnit.
  void start(const std::string& what, int total, const std::string& unit = "exchanges",
             const std::string& gaugeUnit = "");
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

  // Where a fleet run's processes hand their progress to the one that
  // started them; -1 for none. Set once, before any Progress is made.
  static void setHandOverFd(int fd);

  // The line shown after `seconds` with done of total.
  static std::string text(const std::string& what, int done, int total, const std::string& unit,
                          double seconds);

 private:
  void draw(const std::string& line);

  bool terminal_ = false;
  int handOverFd_ = -1;
  bool active_ = false;
  bool drawn_ = false;
  std::string what_;
  std::string unit_;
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
