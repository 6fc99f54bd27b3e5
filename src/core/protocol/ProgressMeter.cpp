/*
 * Shows a batch's progress as a gauge position and a text with an estimate of the time left.
 * begin() stores the output and restarts the clock; each step() then derives the estimate from the
 * average time per finished step.
 */
#include "core/protocol/ProgressMeter.h"

#include <cmath>
#include <cstdio>

namespace tovral {

std::string progressText(const std::string& label, int done, int total, double left) {
  std::string text = label + " " + std::to_string(done) + " of " + std::to_string(total);
  if (left < 0 || done >= total) return text;
  // Rounded up, so 18.2 seconds shows as 0:19.
  const long seconds = std::lround(std::ceil(left));
  char tail[32];
  std::snprintf(tail, sizeof tail, ", %ld:%02ld left", seconds / 60, seconds % 60);
  return text + tail;
}

double secondsLeft(double elapsed, int done, int total) {
  if (done <= 0 || total <= 0 || elapsed < kTimeLeftAfterSeconds) return -1;
  // Six seconds for 10 of 40 steps gives 6 / 10 * 30 = 18 seconds.
  return elapsed / done * (total - done);
}

std::string ProgressClock::text(const std::string& label, int done, int total) const {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  return progressText(label, done, total, secondsLeft(elapsed, done, total));
}

void ProgressMeter::begin(ExchangeOutput& output, std::string label, int total) {
  // Kept as a pointer, so the output must outlive the steps.
  output_ = &output;
  label_ = std::move(label);
  total_ = total;
  clock_.restart();
  output.setGaugeMaximum(total);
  output.setGaugePosition(0);
  output.showProgress(progressText(label_, 0, total_, -1));
}

void ProgressMeter::step(int done) {
  if (!output_) return;
  output_->setGaugePosition(done);
  output_->showProgress(clock_.text(label_, done, total_));
}

}  // namespace tovral
