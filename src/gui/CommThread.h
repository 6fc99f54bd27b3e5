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

#include "core/link/ActionHost.h"
#include "core/link/Event.h"
#include "core/link/SerialPort.h"
#include "core/logdl/LogDownload.h"
#include "gui/DisplayHandOver.h"

namespace tovral {

class TCommThread : public QThread, private LogDownloadReport {
  Q_OBJECT
 public:
  // Takes its own reference to the port; drops it when the download ends.
  TCommThread(ActionHost& host, std::shared_ptr<SerialPort> port, std::string outputFileName,
              std::uint16_t logSelector, int replyTimeoutMs = kLogReplyTimeoutMs);
  ~TCommThread() override;

  // Ends the download at its next wait, or at once when it is waiting.
  Event StopEvent{Event::Reset::Manual};

  const std::string& outputFileName() const { return outputFileName_; }
  std::uint16_t logSelector() const { return logSelector_; }

 protected:
  void run() override;

 private:
  friend void finishLogDownload();

  void memoLine(const std::string& bytes) override;
  void progress(int recordNumber, int recordCount) override;
  bool askErase(int missingCount) override;
  void fileError(const LogFileError& error) override;
  // User-interface thread, once the worker has finished: what is still
  // queued, then actions back on, the port closed, CommThread cleared. Runs
  // once; the thread object is deleted afterwards.
  void end();

  ActionHost& host_;
  std::shared_ptr<SerialPort> port_;
  std::string outputFileName_;
  std::uint16_t logSelector_;
  int replyTimeoutMs_;
  DisplayHandOver display_;
  // User-interface thread only.
  bool closing_ = false;  // the main window is closing: no more questions
  bool ended_ = false;
};

// The running log download, or null.
extern TCommThread* CommThread;

// Route1Click: asks for the output file, opens the port and starts the
// download with the given log selector.
void startLogDownload(ActionHost& host, int logSelector);
// Stop: signals the running download's StopEvent; nothing when none runs.
void stopLogDownload();
// Stops a running download and waits for its end while serving its question,
// then applies what it queued and its end call. Returns at once when none
// runs. Called from inside the download's own question (the erase question is
// open), it cannot wait: the download then ends without touching the host
// again.
void finishLogDownload();

}  // namespace tovral
