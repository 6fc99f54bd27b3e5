#include "gui/TermThread.h"

#include <QMetaObject>

#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "gui/TermMemo.h"
#include "gui/WorkerWait.h"

namespace tovral {

TTermThread* TermThread = nullptr;

TTermThread::TTermThread(std::shared_ptr<SerialPort> port, ActionHost& host, QPlainTextEdit& memo,
                         QStringList& memoBuffer)
    : portUsed_(port.get()),
      host_(host),
      memo_(memo),
      memoBuffer_(memoBuffer),
      session_(std::move(port), StopEvent) {}

TTermThread::~TTermThread() {
  // stopTerminal deletes only an ended thread; should anything else delete a
  // running one, it must not run on into a destroyed object. (Waiting here
  // serves no hand-over, so that is no way to stop a busy terminal.)
  StopEvent.set();
  wait();
}

void TTermThread::sendCommand(const std::string& text) {
  session_.sendCommand(text);
}

void TTermThread::ShowReceived() {
  typeIntoMemo(memo_, memoBuffer_, typing_.type(ReceivedText));
  emit pieceShown(static_cast<int>(ReceivedText.size()));
}

void TTermThread::run() {
  // The worker's reference to the port goes when the session ends; the port
  // closes once the user-interface thread has dropped PortHandle as well.
  session_.run(*this);
}

void TTermThread::showPiece(const std::string& bytes) {
  ReceivedText = bytes;
  emit handingOver(static_cast<int>(ReceivedText.size()));
  QMetaObject::invokeMethod(this, &TTermThread::ShowReceived, Qt::BlockingQueuedConnection);
}

void TTermThread::showLine(const std::string& text) {
  QMetaObject::invokeMethod(
      this, [this, &text] { host_.addMemoLine(text); }, Qt::BlockingQueuedConnection);
}

bool startTerminal(ActionHost& host, QPlainTextEdit* memo, QStringList* memoBuffer) {
  if (TermThread) return true;
  if (!memo || !memoBuffer) return false;
  if (!lineOwner().acquire(LineUse::Terminal, true)) return false;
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
  lineOwner().release(LineUse::Terminal);
  delete thread;
  host.SetActionsEnabled(true);
}

void sendTerminalCommand(const std::string& text) {
  if (TermThread && !text.empty()) TermThread->sendCommand(text);
}

}  // namespace tovral
