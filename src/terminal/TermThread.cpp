#include "terminal/TermThread.h"


#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "link/OpenPort.h"
#include "link/WorkerWait.h"
#include "terminal/TermMemo.h"

namespace tovral {

TTermThread* TermThread = nullptr;

AutoResetEvent::AutoResetEvent() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
AutoResetEvent::~AutoResetEvent() {
  if (fd_ >= 0) ::close(fd_);
}
void AutoResetEvent::signal() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
}
bool AutoResetEvent::take() {
  std::uint64_t count = 0;
  return ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

TTermThread::TTermThread(std::shared_ptr<SerialPort> port, ActionHost& host, QPlainTextEdit& memo,
                         QStringList& memoBuffer)
    : port_(std::move(port)),
      portUsed_(port_.get()),
      host_(host),
      memo_(memo),
      memoBuffer_(memoBuffer) {}

TTermThread::~TTermThread() {
  // stopTerminal deletes only an ended thread; should anything else delete a
  // running one, it must not run on into a destroyed object. (Waiting here
  // serves no hand-over, so that is no way to stop a busy terminal.)
  StopEvent.set();
  wait();
}

void TTermThread::sendCommand(const std::string& text) {
  {
    std::lock_guard lock(commandMutex_);
    CommandText += text;
  }
  WriteEvent.signal();
}

void TTermThread::ShowReceived() {
  typeIntoMemo(memo_, memoBuffer_, typing_.type(ReceivedText));
  emit pieceShown(static_cast<int>(ReceivedText.size()));
}

void TTermThread::run() {
  for (;;) {
    // One piece a pass: while bytes wait, the wait ends at once, and a stop or
    // a command is seen between two pieces of a long stream.
    const WaitResult result = port_->wait(-1, kIdleTimeoutMs, &StopEvent, WriteEvent.fd());
    ++waitsEnded_;
    if (result == WaitResult::Stopped) break;
    if (result == WaitResult::Ready) showPiece();
    // Checked on every pass, not only when the wait ended on it: while bytes
    // wait, the wait ends on them first.
    if (WriteEvent.take() && !writeCommand()) showLine(std::string(kNotSentText));
    if (result == WaitResult::HangUp) {
      waitForStopAfterHangUp();
      break;
    }
  }
  // The worker's reference goes here; the port closes once the user-interface
  // thread has dropped PortHandle as well.
  port_.reset();
}

void TTermThread::showPiece() {
  ReceivedText = port_->take(kPieceSize);
  if (ReceivedText.empty()) return;
  emit handingOver(static_cast<int>(ReceivedText.size()));
  QMetaObject::invokeMethod(this, &TTermThread::ShowReceived, Qt::BlockingQueuedConnection);
}

bool TTermThread::writeCommand() {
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

void TTermThread::waitForStopAfterHangUp() {
  showLine(std::string(kLineClosedText));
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
      showLine(std::string(kLineClosedText) + " " + kNotSentText);
    }
  }
}

void TTermThread::showLine(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, &text] { host_.addMemoLine(text); }, Qt::BlockingQueuedConnection);
}

bool startTerminal(ActionHost& host, QPlainTextEdit* memo, QStringList* memoBuffer) {
  if (TermThread) return true;
  if (!memo || !memoBuffer) return false;
  if (!OpenPort(true)) return false;
  host.clearMemo();
  host.SetActionsEnabled(false);
  TermThread = new TTermThread(PortHandle, host, *memo, *memoBuffer);
  TermThread->start();
  return true;
}

void stopTerminal() {
  TTermThread* thread = TermThread;
  if (!thread) return;
  // Cleared first, so that nothing started from the loop below reaches it.
  TermThread = nullptr;
  thread->StopEvent.set();
  waitServingCalls(thread);
  thread->wait();
  ActionHost& host = thread->host();
  if (PortHandle.get() == thread->port()) ClosePort();
  delete thread;
  host.SetActionsEnabled(true);
}

void sendTerminalCommand(const std::string& text) {
  if (TermThread && !text.empty()) TermThread->sendCommand(text);
}

}  // namespace tovral
