#include "gui/CommThread.h"

#include <QMetaObject>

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
      replyTimeoutMs_(replyTimeoutMs) {}

TCommThread::~TCommThread() = default;

void TCommThread::run() {
  {
    LogDownload download(*port_, StopEvent, *this, outputFileName_, logSelector_, replyTimeoutMs_);
    download.Execute();
  }
  port_.reset();
  handOverEnd();
}

void TCommThread::handOver(const std::function<void()>& call) {
  // This object lives in the user-interface thread, so the call runs there.
  QMetaObject::invokeMethod(
      this,
      [this, &call] {
        ++servingCalls_;
        if (!detached_) call();
        --servingCalls_;
      },
      Qt::BlockingQueuedConnection);
}

void TCommThread::memoLine(const std::string& bytes) {
  handOver([&] { host_.addMemoLine(bytes); });
}

void TCommThread::progress(int recordNumber, int recordCount) {
  handOver([&] {
    host_.setGaugeMaximum(recordCount);
    host_.setGaugePosition(recordNumber);
    host_.setStatusText(recordStatusText(recordNumber, recordCount));
  });
}

bool TCommThread::askErase(int missingCount) {
  bool erase = false;
  handOver([&] {
    // Stopped or closing: the answer could not be acted on, so do not ask.
    if (closing_ || StopEvent.isSet()) return;
    erase = prompts().message(eraseQuestion(missingCount)) == PromptButton::Yes;
  });
  return erase;
}

void TCommThread::fileError(const LogFileError& error) {
  memoLine(logFileErrorLine(error));
}

void TCommThread::handOverEnd() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!detached_) {
          host_.SetActionsEnabled(true);
          host_.setTerminalButtonEnabled(true);
        }
        // The worker has dropped its reference; this closes the port.
        lineOwner().release(LineUse::LogDownload);
        if (CommThread == this) CommThread = nullptr;
      },
      Qt::BlockingQueuedConnection);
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
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
}

void stopLogDownload() {
  if (CommThread) CommThread->StopEvent.set();
}

void finishLogDownload() {
  TCommThread* thread = CommThread;
  if (!thread) return;
  thread->closing_ = true;
  thread->StopEvent.set();
  if (thread->servingCalls_ > 0) {
    // The worker waits for the very call that is running below us: waiting
    // here would never end. It ends as soon as that call returns.
    thread->detached_ = true;
    return;
  }
  waitServingCalls(thread);
}

}  // namespace tovral
