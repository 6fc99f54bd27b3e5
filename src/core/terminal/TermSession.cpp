#include "core/terminal/TermSession.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace tovral {

TermSession::TermSession(std::shared_ptr<SerialPort> port, const Event& stop)
    : port_(std::move(port)), StopEvent(stop) {}

void TermSession::sendCommand(const std::string& text) {
  {
    std::lock_guard lock(commandMutex_);
    CommandText += text;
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
    if (WriteEvent.take() && !writeCommand()) report.showLine(std::string(kNotSentText));
    if (result == WaitResult::HangUp) {
      waitForStopAfterHangUp(report);
      break;
    }
  }
  // The session's reference goes here; the port closes once its other holders
  // have dropped theirs as well.
  port_.reset();
}

void TermSession::showPiece(TermReport& report) {
  const std::string piece = port_->take(kPieceSize);
  if (!piece.empty()) report.showPiece(piece);
}

bool TermSession::writeCommand() {
  // The text is taken out under the lock and written from this copy: a command
  // handed over during the write cannot change it and goes out after it.
  std::string text;
  {
    std::lock_guard lock(commandMutex_);
    text.swap(CommandText);
  }
  if (text.empty()) return true;
  // About a millisecond per byte at 9600 bit/s, and room to spare.
  const int timeoutMs = 2000 + static_cast<int>(std::min<std::size_t>(text.size(), 1000000)) * 2;
  return port_->write(text, timeoutMs);
}

void TermSession::waitForStopAfterHangUp(TermReport& report) {
  report.showLine(std::string(kLineClosedText));
  for (;;) {
    pollfd fds[2] = {{StopEvent.fd(), POLLIN, 0}, {WriteEvent.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    ++waitsEnded_;
    if (StopEvent.isSet()) return;
    if (WriteEvent.take()) {
      {
        std::lock_guard lock(commandMutex_);
        CommandText.clear();
      }
      report.showLine(std::string(kLineClosedText) + " " + kNotSentText);
    }
  }
}

}  // namespace tovral
