// The log download as a device action: the line taken through the context's
// line owner, the download run on whichever thread hosts it, and the line
// given back with the action's result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/action/ActionContext.h"
#include "core/action/ActionFrame.h"
#include "core/action/ActionResult.h"
#include "core/logdl/LogDownload.h"

namespace tovral {

class LogDownloadAction {
 public:
  // context must outlive the action.
  LogDownloadAction(const ActionContext& context, std::string outputFileName,
                    std::uint16_t logSelector);
  ~LogDownloadAction();

  // Takes the line; false when it was refused (the port warning has been
  // shown and result() says why).
  bool begin();
  // The download, from its first sentence to its end; on any thread, once,
  // after begin() succeeded. giveUpAfter as LogDownload::setGiveUpAfter,
  // keepFetchedOnStop as LogDownload::setKeepFetchedOnStop.
  void run(const Event& stop, LogDownloadReport& report, int giveUpAfter = 0,
           bool keepFetchedOnStop = true);
  // Whether the log is read a second time before the erase: by default as
  // the settings file of the context says when the download starts; the
  // command-line program always checks.
  void setCheckBeforeErase(bool check) { checkBeforeErase_ = check; }
  // Gives the line back. The result is whole from here on.
  void end();

  const ActionResult& result() const { return result_; }
  const std::string& outputFileName() const { return outputFileName_; }
  std::uint16_t logSelector() const { return logSelector_; }
  SerialPort& port() { return frame_->port(); }

 private:
  const ActionContext& context_;
  std::string outputFileName_;
  std::uint16_t logSelector_;
  std::unique_ptr<ActionFrame> frame_;
  ActionResult result_;
  std::optional<bool> checkBeforeErase_;
};

}  // namespace tovral
