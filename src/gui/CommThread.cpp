#include "gui/CommThread.h"

#include <QPointer>

#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "core/link/Prompts.h"
#include "gui/WorkerWait.h"

namespace tovral {

TCommThread* CommThread = nullptr;

TCommThread::TCommThread(ActionHost& host, std::shared_ptr<SerialPort> port,
                         std::string outputFileName, std::uint16_t logSelector, int replyTimeoutMs)
    : host_(host),
      port_(std::move(port)),
      outputFileName_(std::move(outputFileName)),
      logSelector_(logSelector),
      replyTimeoutMs_(replyTimeoutMs),
      display_(host) {
  // Queued: finished is emitted on the worker thread, after its last update.
  connect(this, &QThread::finished, this, &TCommThread::end);
}

TCommThread::~TCommThread() = default;

void TCommThread::run() {
  {
    LogDownload download(*port_, StopEvent, *this, outputFileName_, logSelector_, replyTimeoutMs_);
    download.Execute();
  }
  port_.reset();
}

void TCommThread::memoLine(const std::string& bytes) {
  display_.addMemoLine(bytes);
}

void TCommThread::progress(int recordNumber, int recordCount) {
  display_.setGaugeMaximum(recordCount);
  display_.setGaugePosition(recordNumber);
  display_.setStatusText(recordStatusText(recordNumber, recordCount));
}

bool TCommThread::askErase(int missingCount) {
  bool erase = false;
  display_.ask([&] {
    // Stopped or closing: the answer could not be acted on, so do not ask.
    if (closing_ || StopEvent.isSet()) return;
    erase = prompts().message(eraseQuestion(missingCount)) == PromptButton::Yes;
  });
  return erase;
}

void TCommThread::fileError(const LogFileError& error) {
  memoLine(logFileErrorLine(error));
}

void TCommThread::end() {
  if (ended_) return;
  ended_ = true;
  // The end call comes after every line the worker queued.
  display_.flush();
  if (!display_.detached()) {
    host_.SetActionsEnabled(true);
    host_.setTerminalButtonEnabled(true);
  }
  // The worker has dropped its reference; this closes the port.
  lineOwner().release(LineUse::LogDownload);
  if (CommThread == this) CommThread = nullptr;
  // finished comes just before the thread is through; it does nothing more
  // that could wait for this thread, so this wait is short.
  wait();
  deleteLater();
}

void startLogDownload(ActionHost& host, int logSelector) {
  if (CommThread) return;
  FileRequest request;  // SaveDialog1
  request.save = true;
  request.filter = "Text files|*.txt";
  request.defaultSuffix = "txt";
  request.directory = ".";
  request.confirmOverwrite = true;
  const std::optional<std::string> fileName = prompts().fileName(request);
  if (!fileName) return;
  if (!lineOwner().acquire(LineUse::LogDownload)) return;
  host.clearMemo();
  host.SetActionsEnabled(false);
  host.setTerminalButtonEnabled(false);
  auto* thread =
      new TCommThread(host, PortHandle, *fileName, static_cast<std::uint16_t>(logSelector));
  CommThread = thread;
  thread->start();
}

void stopLogDownload() {
  if (CommThread) CommThread->StopEvent.set();
}

void finishLogDownload() {
  QPointer<TCommThread> thread = CommThread;
  if (!thread) return;
  thread->closing_ = true;
  thread->StopEvent.set();
  if (thread->display_.asking()) {
    // The worker waits for the very question that is open below us: waiting
    // here would never end. It ends as soon as the question returns.
    thread->display_.detach();
    return;
  }
  waitServingCalls(thread);
  if (thread) thread->end();
}

}  // namespace tovral
