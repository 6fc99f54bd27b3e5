/*
 * Reports the progress, memo lines and file problems of a run, and answers its questions without a
 * user. A pass goes through start(), then step() or tick(), then finish(); setGaugeMaximum() has
 * to follow start(), which zeroes the gauge. step() decides whether a report is due and what it
 * measures, text() words it, and draw() sends it to the terminal or down the hand-over descriptor.
 * ConsoleHost ends the progress line before it prints a memo line, so the two do not mix.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <thread>

#include "cli/Report.h"
#include "core/files/Escape.h"
#include "core/files/FileStore.h"

namespace tovral::cli {

std::string printable(const std::string& bytes) {
  return escapeBytes(bytes);
}

void printProblems(const std::string& file, const std::vector<std::string>& problems) {
  constexpr std::size_t kListed = 10;
  for (std::size_t i = 0; i < problems.size() && i < kListed; ++i)
    tell("tovral-cli: %s: %s\n", file.c_str(), problems[i].c_str());
  // Thirteen problems give ten lines and then "and 3 more".
  if (problems.size() > kListed)
    tell("tovral-cli: %s: and %zu more\n", file.c_str(), problems.size() - kListed);
}

namespace {

// The Progress constructor copies this, so a later change does not reach an object that already
// exists.
int progressHandOverFd = -1;

// The rate and the time left mean something only after a few exchanges and
// a moment: the first exchange alone would claim millions a second.
constexpr int kRateAfterSteps = 5;
constexpr double kRateAfterSeconds = 0.5;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" rather than "0:60"; 3725 gives
// "1:02:05".
std::string clock(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

int terminalColumns() {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

void Progress::setHandOverFd(int fd) {
  progressHandOverFd = fd;
}

std::string Progress::text(const std::string& what, int done, int total, const std::string& unit,
                           double seconds) {
  std::string line = what + ": " + std::to_string(done);
  if (total > 0) line += " of " + std::to_string(total);
  if (!unit.empty()) line += " " + unit;
  // With 50 of 200 done in 10 seconds the rate is 5.0/s and the other 150 need "0:30". The two
  // limits also keep both divisions below away from zero.
  if (done >= kRateAfterSteps && seconds >= kRateAfterSeconds) {
    const double rate = done / seconds;
    char text[48];
    std::snprintf(text, sizeof text, ", %.1f/s", rate);
    line += text;
    if (total > done) line += ", " + clock((total - done) / rate) + " left";
  }
  return line;
}

Progress::Progress(Verbosity verbosity) {
  if (verbosity == Verbosity::Quiet) return;
  handOverFd_ = progressHandOverFd;
  terminal_ = handOverFd_ < 0 && ::isatty(STDERR_FILENO) == 1;
}

Progress::~Progress() {
  finish();
}

void Progress::start(const std::string& what, int total, const std::string& unit,
                     const std::string& gaugeUnit) {
  finish();
  what_ = what;
  total_ = total;
  unit_ = unit;
  done_ = 0;
  gaugeUnit_ = gaugeUnit;
  gaugeMaximum_ = 0;
  gaugePosition_ = 0;
  active_ = true;
  started_ = std::chrono::steady_clock::now();
  // Back to the clock's epoch, so that the last drawing of an earlier pass does not hold back the
  // first step of this one.
  lastDrawn_ = {};
}

void Progress::step(int done) {
  // Kept even when nothing is shown, because tick() counts on from it.
  done_ = done;
  if ((!terminal_ && handOverFd_ < 0) || !active_) return;
  const auto now = std::chrono::steady_clock::now();
  // The step that reaches a known total is exempt from the 100 ms limit; otherwise the line could
  // stop short of the end.
  if ((total_ <= 0 || done_ < total_) && now - lastDrawn_ < kRedrawEvery) return;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  if (total_ > 0 || gaugeUnit_.empty() || gaugeMaximum_ <= 0) {
    draw(text(what_, done_, total_, unit_, seconds));
    return;
  }
  // The exchanges still to come are not known; the parts done so far tell
  // how long the rest will take.
  const int parts = std::min(gaugePosition_, gaugeMaximum_);
  // Timed from setGaugeMaximum(), not from start(): the position counts this batch alone, so its
  // rate needs the batch's own time.
  const double batchSeconds = std::chrono::duration<double>(now - gaugeStarted_).count();
  std::string line = text(what_, parts, gaugeMaximum_, gaugeUnit_, batchSeconds);
  // The rate of parts says little here; the exchanges made tell the work.
  line += " (" + std::to_string(done_) + " exchanges)";
  draw(line);
}

void Progress::draw(const std::string& line) {
  drawn_ = true;
  if (handOverFd_ >= 0) {
    (void)writeAll(handOverFd_, line + "\n");
    return;
  }
  // Cut to the width: a line that wraps cannot be drawn over in place.
  const std::size_t width = static_cast<std::size_t>(std::max(terminalColumns() - 1, 10));
  const std::string shown = line.size() > width ? line.substr(0, width) : line;
  // The carriage return goes back over the old line, and the escape clears what a longer one left
  // at its end.
  std::fputs(("\r" + shown + "\033[K").c_str(), stderr);
  std::fflush(stderr);
}

// A second call does nothing, which lets start() and the destructor call it freely. Afterwards
// step() shows nothing until the next start().
void Progress::finish() {
  if (!active_) return;
  active_ = false;
  if (!drawn_) return;
  drawn_ = false;
  // The empty line replaces the last report held by the process that reads the descriptor.
  if (handOverFd_ >= 0)
    (void)writeAll(handOverFd_, "\n");
  else if (terminal_)
    std::fputs("\r\033[K", stderr);
}

void ConsoleHost::addMemoLine(const std::string& bytes) {
  if (verbosity_ == Verbosity::Verbose) {
    progress_.finish();
    // The line end is cut off first, since printable() would show it as escapes; the format adds
    // its own newline.
    std::string_view line = bytes;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    std::fprintf(stderr, "%s\n", printable(std::string(line)).c_str());
  }
}

void ConsoleHost::pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Takes the first Cancel or No in button order, so Yes, No, Cancel gives No. A request with
// neither gets its default button.
PromptButton ConsolePrompts::message(const MessageRequest& request) {
  // Every question a flow asks here is one whose safe answer cancels.
  for (PromptButton b : request.buttons)
    if (b == PromptButton::Cancel || b == PromptButton::No) return b;
  return request.defaultButton;
}

}  // namespace tovral::cli
