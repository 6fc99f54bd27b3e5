#include "core/logdl/LogDownloadAction.h"

#include <chrono>
#include <optional>

namespace tovral {

namespace {

// The download's report, with every memo line written to the session log as
// well, from the worker at the moment it happens.
class SessionLogReport : public LogDownloadReport {
 public:
  SessionLogReport(LogDownloadReport& inner, SessionLog& log) : inner_(inner), log_(log) {}
  void memoLine(const std::string& bytes) override {
    inner_.memoLine(bytes);
    say(log_.memoLine(bytes));
  }
  void progress(int recordNumber, int recordCount) override {
    inner_.progress(recordNumber, recordCount);
  }
  void checkProgress(int recordNumber, int recordCount) override {
    inner_.checkProgress(recordNumber, recordCount);
  }
  bool askErase(const ActionResult::Log& log) override { return inner_.askErase(log); }
  void fileError(const LogFileError& error) override {
    inner_.fileError(error);
    say(log_.memoLine(logFileErrorLine(error)));
  }
  void say(const std::string& message) {
    if (!message.empty()) inner_.memoLine(message);
  }

 private:
  LogDownloadReport& inner_;
  SessionLog& log_;
};

}  // namespace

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
  std::optional<SessionLogReport> logged;
  if (context_.sessionLog) logged.emplace(report, *context_.sessionLog);
  LogDownloadReport& shown = logged ? static_cast<LogDownloadReport&>(*logged) : report;
  // The memo was cleared after the line was taken: the log's word on its
  // folder comes now.
  if (const std::string message = frame_->takeLogMessage(); !message.empty())
    report.memoLine(message);
  LogDownload download(frame_->port(), stop, shown, outputFileName_, logSelector_,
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
  const std::string summary = summaryLine(result_);
  report.memoLine(summary);
  if (logged) logged->say(context_.sessionLog->actionEnded(summary));
}

void LogDownloadAction::end() {
  if (!frame_) return;
  frame_->lease().end();
  frame_.reset();
}

}  // namespace tovral
