#include "core/terminal/TermAction.h"

namespace tovral {

bool TermAction::begin() {
  // The memo is the caller's: it is cleared only once the line is ours.
  frame_ =
      std::make_unique<ActionFrame>(context_, ActionKind::Terminal, LineUse::Terminal, false, true);
  if (frame_->opened()) {
    logMessage_ = frame_->takeLogMessage();
    return true;
  }
  result_ = frame_->finish();
  frame_.reset();
  return false;
}

std::shared_ptr<SerialPort> TermAction::port() const {
  return frame_ ? frame_->lease().sharedPort() : nullptr;
}

void TermAction::end(const TermSession* session) {
  if (!frame_) return;
  // Turning the terminal off is its end; a line that went and did not come back stops it.
  result_ = frame_->finish(session && session->lineClosed() ? ActionEnd::Stopped : ActionEnd::Done);
  frame_.reset();
  if (session) {
    result_.terminal.bytesReceived = session->bytesReceived();
    result_.terminal.commandsSent = session->commandsSent();
    if (session->lineClosed()) result_.fault = {-1, -1, "the line was closed"};
  }
  if (context_.sessionLog)
    if (const std::string message = context_.sessionLog->actionEnded(summaryLine(result_));
        !message.empty())
      context_.host.addMemoLine(message);
}

}  // namespace tovral
