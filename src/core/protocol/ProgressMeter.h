// A batch's progress as a person reads it, for the status bar and the gauge:
// "Reading record 12 of 40, 0:18 left". The time left is the time so far
// spread over what is still to do, shown once the batch has run a few
// seconds: before that, one slow first reply would make it a guess.
#pragma once

#include <chrono>
#include <string>

#include "core/protocol/ExchangeOutput.h"

namespace tovral {

inline constexpr double kTimeLeftAfterSeconds = 2.0;

// "Writing byte 3 of 238", "Reading record 12 of 40, 0:18 left"; no time
// when secondsLeft is below zero.
std::string progressText(const std::string& label, int done, int total, double secondsLeft);

// The time left after `elapsed` seconds with done of total; below zero while
// it cannot be told yet.
double secondsLeft(double elapsed, int done, int total);

// The time a run of steps has taken since it (re)started, for its progress
// text with the time left.
class ProgressClock {
 public:
  ProgressClock() { restart(); }
  void restart() { start_ = std::chrono::steady_clock::now(); }
  // "<label> <done> of <total>", with the time left once it can be told.
  std::string text(const std::string& label, int done, int total) const;

 private:
  std::chrono::steady_clock::time_point start_;
};

class ProgressMeter {
 public:
  // A batch of `total` steps starts: the gauge's maximum, position 0, and
  // the text "<label> 0 of <total>".
  void begin(ExchangeOutput& output, std::string label, int total);
  // `done` steps are through.
  void step(int done);
  bool running() const { return output_ != nullptr; }

 private:
  ExchangeOutput* output_ = nullptr;
  std::string label_;
  int total_ = 0;
  ProgressClock clock_;
};

}  // namespace tovral
