/*
 * Puts what a flow shows onto standard error and answers its questions without a user. ConsoleHost
 * hands each exchange and gauge change to Progress, which redraws one line in place, and a memo
 * line clears that line before it is printed. start() must come before step() for anything to be
 * drawn.
 */
#include "cli/Console.h"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <thread>

#include "core/files/Escape.h"

namespace tovral::cli {

std::string printable(const std::string& bytes) {
  return escapeBytes(bytes);
}

void printProblems(const std::string& file, const std::vector<std::string>& problems) {
  constexpr std::size_t kListed = 10;
  for (std::size_t i = 0; i < problems.size() && i < kListed; ++i)
    std::fprintf(stderr, "tovral-cli: %s: %s\n", file.c_str(), problems[i].c_str());
  if (problems.size() > kListed)
    std::fprintf(stderr, "tovral-cli: %s: and %zu more\n", file.c_str(), problems.size() - kListed);
}

// Decided once: with standard error redirected, no carriage returns or escape sequences reach the
// file.
Progress::Progress(Verbosity verbosity)
    : shown_(verbosity != Verbosity::Quiet && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() {
  finish();
}

void Progress::start(const std::string& what, int total, const std::string& gaugeUnit) {
  finish();
  what_ = what;
  total_ = total;
  done_ = 0;
  gaugeUnit_ = gaugeUnit;
  gaugeMaximum_ = 0;
  gaugePosition_ = 0;
  active_ = true;
  started_ = std::chrono::steady_clock::now();
  // The clock's zero point lies far enough back for the first step to be drawn without waiting out
  // the 100 ms.
  lastDrawn_ = {};
}

void Progress::step(int done) {
  // Stored before any return, since tick() counts on from it even when nothing is drawn.
  done_ = done;
  if (!shown_ || !active_) return;
  const auto now = std::chrono::steady_clock::now();
  // At most ten redraws a second, except that the last step of a known total is drawn at once.
  if ((total_ <= 0 || done_ < total_) && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const double rate = seconds > 0 ? done_ / seconds : 0;
  // 30 of 120 after 10 s is 3 a second, so the 90 left take 30 s, shown as 0:30.
  const int left = rate > 0 && total_ > done_ ? static_cast<int>((total_ - done_) / rate + 0.5) : 0;
  if (total_ > 0) {
    std::fprintf(stderr, "\r%s: %d of %d, %.1f exchanges/s, %d:%02d left   ", what_.c_str(), done_,
                 total_, rate, left / 60, left % 60);
  } else if (!gaugeUnit_.empty() && gaugeMaximum_ > 0) {
    // The exchanges still to come are not known; the parts done so far tell
    // how long the rest will take.
    const int parts = std::min(gaugePosition_, gaugeMaximum_);
    const double batchSeconds = std::chrono::duration<double>(now - gaugeStarted_).count();
    // 4 of 10 parts after 20 s is 5 s each, so 30 s for the other 6. With no part done the time
    // shown is 0:00.
    const int partsLeft =
        parts > 0 ? static_cast<int>(batchSeconds / parts * (gaugeMaximum_ - parts) + 0.5) : 0;
    std::fprintf(stderr, "\r%s: %s %d of %d, %d exchanges, %.1f exchanges/s, %d:%02d left   ",
                 what_.c_str(), gaugeUnit_.c_str(), parts, gaugeMaximum_, done_, rate,
                 partsLeft / 60, partsLeft % 60);
  } else {
    std::fprintf(stderr, "\r%s: %d exchanges, %.1f exchanges/s   ", what_.c_str(), done_, rate);
  }
  std::fflush(stderr);
}

void Progress::finish() {
  if (!active_) return;
  active_ = false;
  if (shown_) std::fputs("\r\033[K", stderr);
}

void ConsoleHost::addMemoLine(const std::string& bytes) {
  if (verbosity_ == Verbosity::Verbose) {
    // Also ends the drawing: no progress appears again until the next start().
    progress_.finish();
    std::string_view line = bytes;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::fprintf(stderr, "%s\n", printable(std::string(line)).c_str());
  }
}

void ConsoleHost::pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

PromptButton ConsolePrompts::message(const MessageRequest& request) {
  // Every question a flow asks here is one whose safe answer cancels.
  for (PromptButton b : request.buttons)
    if (b == PromptButton::Cancel || b == PromptButton::No) return b;
  return request.defaultButton;
}

}  // namespace tovral::cli
