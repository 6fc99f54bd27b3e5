#include "core/terminal/TermSession.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <utility>

#include "core/action/SessionLog.h"
#include "core/serial/PathWatch.h"

namespace tovral {

TermSession::TermSession(std::shared_ptr<SerialPort> port, const Event& stop)
    : port_(std::move(port)), StopEvent(stop) {}

void TermSession::sendCommand(const std::string& text) {
  {
    std::lock_guard lock(commandMutex_);
    CommandText += text;
    if (!text.empty()) ++commandsQueued_;
  }
  WriteEvent.set();
}

void TermSession::run(TermReport& report) {
  if (!port_) return;
  for (;;) {
    // One piece a pass: while bytes wait, the wait ends at once, and a stop or
    // a command is seen between two pieces of a long stream.
    const WaitResult result = port_->wait(-1, kIdleTimeoutMs, &StopEvent, &WriteEvent);
    ++waitsEnded_;
    if (result == WaitResult::Stopped) break;
    if (result == WaitResult::Ready) showPiece(report);
    // Checked on every pass, not only when the wait ended on it: while bytes
    // wait, the wait ends on them first.
    if (WriteEvent.take() && !writeCommand(report)) say(report, kNotSentText);
    if (result == WaitResult::HangUp) {
      lineClosed_ = true;
      report.showLine(std::string(kLineClosedText));
      // The log says so and is closed cleanly: the session may wait a minute.
      if (log_) logSaid(report, log_->lineClosed(kLineClosedText));
      if (reopenAfterHangUp(report)) continue;
      if (!StopEvent.isSet()) waitForStopAfterHangUp(report);
      break;
    }
  }
  // The session's reference goes here; the port closes once its other holders
  // have dropped theirs as well.
  port_.reset();
}

void TermSession::say(TermReport& report, const std::string& text) {
  report.showLine(text);
  if (log_) logSaid(report, log_->memoLine(text));
}

void TermSession::logSaid(TermReport& report, const std::string& message) {
  if (!message.empty()) report.showLine(message);
}

void TermSession::showPiece(TermReport& report) {
  const auto arrived = std::chrono::system_clock::now();
  const std::string piece = port_->take(kPieceSize);
  bytesReceived_ += piece.size();
  if (piece.empty()) return;
  report.showPiece(piece);
  if (log_) logSaid(report, log_->received(piece, arrived));
}

bool TermSession::writeCommand(TermReport& report) {
  // The text is taken out under the lock and written from this copy: a command
  // handed over during the write cannot change it and goes out after it.
  std::string text;
  int commands = 0;
  {
    std::lock_guard lock(commandMutex_);
    text.swap(CommandText);
    std::swap(commands, commandsQueued_);
  }
  if (text.empty()) return true;
  // About a millisecond per byte at 9600 bit/s, and room to spare.
  const int timeoutMs = 2000 + static_cast<int>(std::min<std::size_t>(text.size(), 1000000)) * 2;
  if (!port_->write(text, timeoutMs)) return false;
  // Commands handed over during a write go out together in the next one.
  commandsSent_ += commands;
  if (log_) logSaid(report, log_->sent(text));
  return true;
}

void TermSession::refuseCommand(TermReport& report) {
  {
    std::lock_guard lock(commandMutex_);
    CommandText.clear();
    commandsQueued_ = 0;
  }
  say(report, std::string(kLineClosedText) + " " + kNotSentText);
}

bool TermSession::reopenAfterHangUp(TermReport& report) {
  using Clock = std::chrono::steady_clock;
  const std::string path = port_->path();
  const LineSettings settings = port_->requestedSettings();
  // The descriptor goes at once: an unplugged USB adapter gets its old name
  // back only once nobody holds the old one open.
  port_->close();
  // A pseudo-terminal that closed never comes back; its number goes to the
  // next one made, which is another line.
  if (reopenWindowMs_ <= 0 || path.rfind("/dev/pts/", 0) == 0) return false;
  say(report, "Waiting up to a minute for " + path + " to come back; Stop or F8 ends the wait.");
  PathWatch watch(path);
  const auto deadline = Clock::now() + std::chrono::milliseconds(reopenWindowMs_);
  bool look = true;
  for (;;) {
    int retryMs = -1;
    if (look) {
      OpenFailure failure;
      if (SerialPort* again = SerialPort::open(path, failure)) {
        port_.reset(again);
        port_->configure(settings);
        lineClosed_ = false;
        say(report, path + " is back; the terminal goes on.");
        return true;
      }
      // Only a path that is there yet will not open is tried on a clock.
      if (failure.error != ENOENT || watch.fd() < 0) retryMs = kReopenRetryMs;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      say(report, path +
                      " did not come back within a minute. Switch the terminal off and on to "
                      "try again.");
      return false;
    }
    const int timeoutMs = static_cast<int>(retryMs < 0 ? left : std::min<long long>(left, retryMs));
    pollfd fds[3] = {
        {StopEvent.fd(), POLLIN, 0}, {WriteEvent.fd(), POLLIN, 0}, {watch.fd(), POLLIN, 0}};
    const int ready = ::poll(fds, watch.fd() >= 0 ? 3 : 2, timeoutMs);
    if (ready < 0 && errno != EINTR) return false;
    // Changes in the folder to other names wake the poll but end no wait.
    const bool pathChanged = ready > 0 && (fds[2].revents & POLLIN) && watch.changed();
    look = ready == 0 || pathChanged;
    if (ready > 0 && !(fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN) && !pathChanged)
      continue;
    ++waitsEnded_;
    if (StopEvent.isSet()) return false;
    if (WriteEvent.take()) refuseCommand(report);
  }
}

void TermSession::waitForStopAfterHangUp(TermReport& report) {
  for (;;) {
    pollfd fds[2] = {{StopEvent.fd(), POLLIN, 0}, {WriteEvent.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    ++waitsEnded_;
    if (StopEvent.isSet()) return;
    if (WriteEvent.take()) refuseCommand(report);
  }
}

}  // namespace tovral
