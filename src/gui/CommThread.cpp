#include "gui/CommThread.h"

#include <QPointer>

#include "core/action/Prompts.h"
#include "core/protocol/ProgressMeter.h"
#include "gui/WorkerWait.h"

namespace tovral {

TCommThread* CommThread = nullptr;

namespace {
ActionResult& lastResultSlot() {
  static ActionResult result;
  return result;
}
}  // namespace

const ActionResult& lastLogDownloadResult() {
  return lastResultSlot();
}

TCommThread::TCommThread(const ActionContext& context, std::string outputFileName,
                         std::uint16_t logSelector)
    : context_(context),
      action_(context_, std::move(outputFileName), logSelector),
      host_(context.host),
      display_(context.host) {
  // Queued: finished is emitted on the worker thread, after its last update.
  connect(this, &QThread::finished, this, &TCommThread::end);
}

TCommThread::~TCommThread() = default;

void TCommThread::run() {
  action_.run(StopEvent, *this);
}

void TCommThread::memoLine(const std::string& bytes) {
  display_.addMemoLine(bytes);
}

// "Record 12 of 300", and after the first seconds ", 0:18 left".
std::string TCommThread::phaseStatus(const char* label, bool checking, int recordNumber,
                                     int recordCount) {
  if (checking != phaseChecking_ || recordCount != phaseCount_) {
    phaseClock_.restart();
    phaseCount_ = recordCount;
    phaseChecking_ = checking;
  }
  return phaseClock_.text(label, recordNumber, recordCount);
}

void TCommThread::progress(int recordNumber, int recordCount) {
  display_.setGaugeMaximum(recordCount);
  display_.setGaugePosition(recordNumber);
  display_.setStatusText(phaseStatus("Record", false, recordNumber, recordCount));
}

void TCommThread::checkProgress(int recordNumber, int recordCount) {
  display_.setGaugeMaximum(recordCount);
  display_.setGaugePosition(recordNumber);
  display_.setStatusText(phaseStatus("Checking", true, recordNumber, recordCount));
}

bool TCommThread::askErase(const ActionResult::Log& log) {
  bool erase = false;
  display_.ask([&] {
    // Stopped or closing: the answer could not be acted on, so do not ask.
    if (closing_ || StopEvent.isSet()) return;
    erase = context_.prompts().message(eraseQuestion(log)) == PromptButton::Yes;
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
  // The worker is through with the port; this closes it.
  action_.end();
  lastResultSlot() = action_.result();
  if (CommThread == this) CommThread = nullptr;
  // finished comes just before the thread is through; it does nothing more
  // that could wait for this thread, so this wait is short.
  wait();
  deleteLater();
}

void startLogDownload(const ActionContext& context, int logSelector) {
  if (CommThread) return;
  FileRequest request;  // SaveDialog1
  request.save = true;
  request.filter = "Text files|*.txt";
  request.defaultSuffix = "txt";
  request.directory = ".";
  request.confirmOverwrite = true;
  const std::optional<std::string> fileName = context.prompts().fileName(request);
  if (!fileName) return;
  auto* thread = new TCommThread(context, *fileName, static_cast<std::uint16_t>(logSelector));
  if (!thread->action_.begin()) {
    lastResultSlot() = thread->action_.result();
    delete thread;
    return;
  }
  ActionHost& host = context.host;
  host.clearMemo();
  host.SetActionsEnabled(false);
  host.setTerminalButtonEnabled(false);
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
