#include "gui/TermThread.h"

#include <chrono>

namespace tovral {

TTermThread* TermThread = nullptr;

namespace {
ActionResult& lastResultSlot() {
  static ActionResult result;
  return result;
}
}  // namespace

const ActionResult& lastTerminalResult() {
  return lastResultSlot();
}

TTermThread::TTermThread(std::shared_ptr<SerialPort> port, ActionHost& host, TermView& view)
    : portUsed_(port.get()),
      host_(host),
      display_(host, &view),
      session_(std::move(port), StopEvent) {
  connect(&display_, &DisplayHandOver::pieceShown, this, &TTermThread::pieceShown);
}

TTermThread::TTermThread(std::unique_ptr<ActionContext> context, std::unique_ptr<TermAction> action,
                         TermView& view)
    : TTermThread(action->port(), context->host, view) {
  context_ = std::move(context);
  action_ = std::move(action);
  session_.setSessionLog(context_->sessionLog);
}

TTermThread::~TTermThread() {
  // The worker never waits for the window, so a stop ends it at its next wait.
  StopEvent.set();
  wait();
}

void TTermThread::sendCommand(const std::string& text) {
  session_.sendCommand(text);
}

namespace {
constexpr unsigned kHexBit = 1, kStampBit = 2, kMarkBit = 4;
}  // namespace

void TTermThread::setViewOptions(const ReceivedViewOptions& options) {
  viewOptions_ = (options.hexView ? kHexBit : 0) | (options.timeStamps ? kStampBit : 0) |
                 (options.markChecksums ? kMarkBit : 0);
}

ReceivedViewOptions TTermThread::viewOptions() const {
  const unsigned bits = viewOptions_.load();
  return {(bits & kHexBit) != 0, (bits & kStampBit) != 0, (bits & kMarkBit) != 0};
}

void TTermThread::run() {
  // The worker's reference to the port goes when the session ends; the port
  // closes once the action has given the line back as well.
  session_.run(*this);
}

void TTermThread::showPiece(const std::string& bytes) {
  const int size = static_cast<int>(bytes.size());
  emit handingOver(size);
  const ReceivedViewOptions options = viewOptions();
  // The time of arrival is taken once a piece: its bytes came together.
  const auto arrived = std::chrono::system_clock::now();
  TypedPiece piece =
      typing_.type(view_.show(bytes, options, options.timeStamps ? localTimeOfDayMs() : 0));
  piece.arrived = arrived;
  display_.showReceived(std::move(piece), size);
  // A line far faster than the window (a pseudo-terminal, say) would queue
  // without end: wait for the window to catch up, or for the stop.
  while (display_.pendingPieceBytes() > kBacklogBytes && !StopEvent.isSet())
    waitForAny({&StopEvent, &display_.caughtUp()}, -1);
}

void TTermThread::showLine(const std::string& text) {
  display_.addMemoLine(text);
}

bool startTerminal(const ActionContext& context, TermView& view,
                   const ReceivedViewOptions& options) {
  if (TermThread) return true;
  // The action refers to its context for as long as the terminal is on.
  auto ownContext = std::make_unique<ActionContext>(context);
  auto action = std::make_unique<TermAction>(*ownContext);
  if (!action->begin()) {
    lastResultSlot() = action->result();
    return false;
  }
  ActionHost& host = context.host;
  host.clearMemo();
  if (const std::string message = action->takeLogMessage(); !message.empty())
    host.addMemoLine(message);
  host.SetActionsEnabled(false);
  TermThread = new TTermThread(std::move(ownContext), std::move(action), view);
  TermThread->setViewOptions(options);
  TermThread->start();
  return true;
}

void stopTerminal() {
  TTermThread* thread = TermThread;
  if (!thread) return;
  // Cleared first, so that nothing started meanwhile reaches it.
  TermThread = nullptr;
  thread->StopEvent.set();
  thread->wait();
  // What came before the stop is shown; the window still exists here.
  thread->showQueued();
  ActionHost& host = thread->host();
  if (TermAction* action = thread->action()) {
    action->end(&thread->session());
    lastResultSlot() = action->result();
  }
  delete thread;
  host.SetActionsEnabled(true);
}

void setTerminalViewOptions(const ReceivedViewOptions& options) {
  if (TermThread) TermThread->setViewOptions(options);
}

void sendTerminalCommand(const std::string& text) {
  if (TermThread && !text.empty()) TermThread->sendCommand(text);
}

}  // namespace tovral
