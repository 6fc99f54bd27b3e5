// The log download's start and its worker thread. The worker runs LogDownload
// on the port it was given; its memo lines and progress steps are queued for
// the window without waiting, and only the erase question waits for the
// user-interface thread. Once the worker has finished, the window applies what
// is still queued and then the end call.
#pragma once

#include <QThread>
#include <cstdint>
#include <memory>
#include <string>

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/logdl/LogDownload.h"
#include "core/logdl/LogDownloadAction.h"
#include "core/protocol/ProgressMeter.h"
#include "core/serial/Event.h"
#include "gui/DisplayHandOver.h"

namespace tovral {

class TCommThread : public QThread, private LogDownloadReport {
  Q_OBJECT
 public:
  // Hosts the download on the line that begin() of the action took; the
  // line is given back when the download ends.
  TCommThread(const ActionContext& context, std::string outputFileName, std::uint16_t logSelector);
  ~TCommThread() override;

  // Ends the download at its next wait, or at once when it is waiting.
  Event StopEvent{Event::Reset::Manual};

  const std::string& outputFileName() const { return action_.outputFileName(); }
  std::uint16_t logSelector() const { return action_.logSelector(); }
  // Whole once the download has ended.
  const ActionResult& result() const { return action_.result(); }

 protected:
  void run() override;

 private:
  friend void finishLogDownload();
  friend void startLogDownload(const ActionContext& context, int logSelector);

  void memoLine(const std::string& bytes) override;
  void progress(int recordNumber, int recordCount) override;
  void checkProgress(int recordNumber, int recordCount) override;
  bool askErase(const ActionResult::Log& log) override;
  void fileError(const LogFileError& error) override;
  // User-interface thread, once the worker has finished: what is still
  // queued, then actions back on, the port closed, CommThread cleared. Runs
  // once; the thread object is deleted afterwards.
  void end();

  ActionContext context_;
  LogDownloadAction action_;  // after the context it keeps a reference to
  ActionHost& host_;
  DisplayHandOver display_;
  // User-interface thread only.
  bool closing_ = false;  // the main window is closing: no more questions
  bool ended_ = false;
  // Where the download or its second reading started, for the time left.
  ProgressClock phaseClock_;
  int phaseCount_ = -1;
  bool phaseChecking_ = false;
  std::string phaseStatus(const char* label, bool checking, int recordNumber, int recordCount);
};

// The running log download, or null.
extern TCommThread* CommThread;

// How the last download that ended came out.
const ActionResult& lastLogDownloadResult();

// Route1Click: asks for the output file, takes the line and starts the
// download with the given log selector.
void startLogDownload(const ActionContext& context, int logSelector);
// Stop: signals the running download's StopEvent; nothing when none runs.
void stopLogDownload();
// Stops a running download and waits for its end while serving its question,
// then applies what it queued and its end call. Returns at once when none
// runs. Called from inside the download's own question (the erase question is
// open), it cannot wait: the download then ends without touching the host
// again.
void finishLogDownload();

}  // namespace tovral
