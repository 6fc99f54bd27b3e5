#include "core/logdl/LogDownloadAction.h"

#include <chrono>

namespace tovral {

LogDownloadAction::LogDownloadAction(const ActionContext& context, std::string outputFileName,
                                     std::uint16_t logSelector)
    : context_(context), outputFileName_(std::move(outputFileName)), logSelector_(logSelector) {
  result_.kind = ActionKind::LogDownload;
}

LogDownloadAction::~LogDownloadAction() {
  end();
}

bool LogDownloadAction::begin() {
  // The memo is the caller's: it is cleared only once the line is ours.
  frame_ =
      std::make_unique<ActionFrame>(context_, ActionKind::LogDownload, LineUse::LogDownload, false);
  if (frame_->opened()) return true;
  result_ = frame_->finish();
  frame_.reset();
  return false;
}

void LogDownloadAction::run(const Event& stop, LogDownloadReport& report, int giveUpAfter,
                            bool keepFetchedOnStop) {
  if (!frame_) return;
  LogDownload download(frame_->port(), stop, report, outputFileName_, logSelector_,
                       context_.replyTimeout(kLogReplyTimeoutMs));
  download.setGiveUpAfter(giveUpAfter);
  download.setKeepFetchedOnStop(keepFetchedOnStop);
  // Read afresh for each download, as every setting of the file is.
  download.setCheckBeforeErase(
      checkBeforeErase_.value_or(checkLogBeforeErase(context_.port.settingsFile)));
  const std::string port = frame_->result().port;
  const auto start = std::chrono::steady_clock::now();
  result_ = download.Execute();
  result_.port = port;
  result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The memo's last word: what the download did, in one line.
  report.memoLine(summaryLine(result_));
}

void LogDownloadAction::end() {
  if (!frame_) return;
  frame_->lease().end();
  frame_.reset();
}

}  // namespace tovral
