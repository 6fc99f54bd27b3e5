/*
 * Downloads the device log into a file and, if asked, has it erased from the device.
 * LogDownloadAction does the work and calls back into ConsoleLogReport, which shows the progress
 * and answers whether to erase. begin() must succeed before run(), and end() comes before the
 * result is used. The JSON report is filled before the result is judged, so failed downloads are
 * in it too. The way the action ended is looked at first, then the counts, which can still turn a
 * finished download into a fault.
 */
#include "cli/LogCommand.h"

#include <cstdio>
#include <string>

#include "cli/CommandFiles.h"
#include "cli/Interrupt.h"
#include "core/logdl/LogDownload.h"
#include "core/logdl/LogDownloadAction.h"

namespace tovral::cli {

namespace {

// Keeps references to the host and progress of the FlowRun, so it must not outlive that run.
class ConsoleLogReport : public LogDownloadReport {
 public:
  ConsoleLogReport(ConsoleHost& host, Progress& progress, bool erase)
      : host_(host), progress_(progress), erase_(erase) {}

  void memoLine(const std::string& bytes) override { host_.addMemoLine(bytes); }

  // Progress starts afresh whenever the total changes. Calls with (1, 40), (2, 40) and (3, 41)
  // start it at the first and the third; total_ begins at -1, so even a first total of 0 starts
  // it.
  void progress(int recordNumber, int recordCount) override {
    if (recordCount != total_) {
      total_ = recordCount;
      progress_.start("downloading", recordCount, "records");
    }
    progress_.step(recordNumber);
  }

  // A flag decides here and not the total, because the second reading may well have the same
  // number of records as the first.
  void checkProgress(int recordNumber, int recordCount) override {
    if (!checking_) {
      checking_ = true;
      progress_.start("checking", recordCount, "records");
    }
    progress_.step(recordNumber);
  }

  bool askErase(const ActionResult::Log& log) override {
    // Only a clean download, wholly in the file, may go from the device.
    return erase_ && log.clean;
  }

  // The result names the file and the reason; printed from there.
  void fileError(const LogFileError&) override { progress_.finish(); }

 private:
  ConsoleHost& host_;
  Progress& progress_;
  bool erase_;
  int total_ = -1;
  bool checking_ = false;
};

Json logJson(const ActionResult::Log& counts) {
  Json log = Json::object();
  log["record_count"] = counts.recordCount;
  log["fetched"] = counts.fetched;
  log["in_file"] = counts.inFile;
  log["missing"] = counts.missing;
  log["file_replaced"] = counts.fileReplaced;
  log["clean"] = counts.clean;
  log["reasons"] = counts.reasons;
  log["timeouts"] = counts.timeouts;
  log["checksum_failures"] = counts.checksumFailures;
  log["stray_bytes"] = counts.strayBytes;
  log["error_replies"] = counts.errorReplies;
  log["erase_asked"] = counts.eraseAsked;
  log["erase_sent"] = counts.eraseSent;
  log["erased"] = counts.erased;
  // This part is present even when no second reading took place; "made" is then false.
  Json check = Json::object();
  check["made"] = counts.checked;
  check["agreed"] = counts.checkAgreed;
  // A count of 0 is a real answer and stays 0, so only a negative one becomes null. For the place
  // of a difference, 0 already means none.
  check["count"] = counts.checkCount >= 0 ? Json(counts.checkCount) : Json(nullptr);
  check["different_at"] =
      counts.checkDifferentAt > 0 ? Json(counts.checkDifferentAt) : Json(nullptr);
  check["failure"] = counts.checkFailure.empty() ? Json(nullptr) : Json(counts.checkFailure);
  log["second_reading"] = std::move(check);
  return log;
}

}  // namespace

int runLogDownload(const LogOptions& log, const Options& options) {
  const Verbosity verbosity = options.verbosity;
  // Declared first and so destroyed last: the action and the console report below both use its
  // parts.
  FlowRun run(options);
  LogDownloadAction action(run.context, log.file, 1);
  if (!action.begin()) {
    report().noteAction("download", action.result());
    reportResult(action.result());
    return exitStatus(action.result());
  }
  // FlowRun already has a guard on its own stop event. This inner one takes the signals over, so
  // that they reach the event action.run() is given. The event stands before the guard because it
  // must outlive it.
  Event stop{Event::Reset::Manual};
  InterruptGuard interrupt(stop);
  ConsoleLogReport report(run.host, run.progress, log.erase);
  // Nobody watches a script: the log is always read a second time before it
  // is erased, whatever the window's setting.
  action.setCheckBeforeErase(true);
  // Ctrl-C or SIGTERM drops what was fetched: the old file stays as it was.
  // A hang-up or a device that stops answering keeps it, as the window does.
  action.run(stop, report, kFaultsInRowToGiveUp, false);
  action.end();
  run.progress.finish();

  const ActionResult& result = action.result();
  const ActionResult::Log& counts = result.log;
  // The qualified name is needed, since the local variable report hides the function from here on.
  cli::report().setFile(log.file);
  cli::report().noteAction("download", result);
  cli::report().data()["log"] = logJson(counts);
  const std::string shown = shownOutput(log.file);
  // Points into shown, which must stay unchanged until the last message.
  const char* file = shown.c_str();
  // What became of the file, for a download that did not end as asked.
  const std::string left =
      counts.fileReplaced           ? "; " + std::to_string(counts.inFile) + " records in " + shown
      : log.file == kStandardStream ? "; nothing was written to standard output"
                                    : "; " + shown + " was left as it was";
  switch (result.end) {
    case ActionEnd::FileError:
      tell("tovral-cli: Cannot write %s: %s; %s\n", file, result.fileReason.c_str(),
           counts.fileReplaced           ? "it holds the records written before"
           : log.file == kStandardStream ? "the device log was kept"
                                         : "the file was left as it was");
      return kExitFile;
    case ActionEnd::Stopped:
      if (counts.checked)
        tell("tovral-cli: %s; %d records in %s, the device log was kept\n",
             counts.checkFailure.c_str(), counts.inFile, file);
      else if (interrupt.interrupted()) {
        // Ctrl-C after 12 of 40 records, with day.log not replaced, tells "interrupted after 12 of
        // 40 records; day.log was left as it was; the device log was kept" and gives status 130.
        tell("tovral-cli: %s after %d of %d records%s; the device log was kept\n",
             interrupt.signalCaught() == SIGTERM ? "terminated" : "interrupted", counts.fetched,
             counts.recordCount, left.c_str());
        return interrupt.exitStatus();
      } else
        tell("tovral-cli: the line was closed after %d of %d records%s\n", counts.fetched,
             counts.recordCount, left.c_str());
      return kExitFault;
    case ActionEnd::ReadFault:
      if (counts.checked) {
        tell("tovral-cli: %s; %d records in %s, the device log was kept\n",
             counts.checkFailure.c_str(), counts.inFile, file);
      } else {
        // Given up after a run of faults: time-outs, or replies that bring
        // no count and no record.
        const bool silent = result.fault.why.rfind("no reply", 0) == 0;
        // silent is a prefix test on the last fault alone, so the choice between the two messages
        // depends on the reason beginning with "no reply".
        const std::string last = faultText(result.fault);
        std::fprintf(
            stderr,
            "tovral-cli: %s (%d faults in a row, the last: %s); %d of %d records fetched%s, "
            "the device log was kept\n",
            silent ? "the device does not answer" : "the device's replies make no progress",
            counts.mostFaultsInRow, last.c_str(), counts.fetched, counts.recordCount, left.c_str());
      }
      return kExitFault;
    case ActionEnd::WriteFault:
      tell(
          "tovral-cli: the device did not confirm the erase; %d records in %s, "
          "the device log may still hold them\n",
          counts.inFile, file);
      return kExitFault;
    default:
      break;
  }
  // Applies without --erase too: a file that lacks records must not count as success. With 2 of 40
  // missing the command fails, and being tested before clean, the message gives the numbers.
  if (counts.missing > 0) {
    tell(
        "tovral-cli: %d of %d records had a wrong checksum and are not in %s; "
        "the device log was kept\n",
        counts.missing, counts.recordCount, file);
    return kExitFault;
  }
  // Without --erase an unclean download that lacks no record still succeeds, since nothing is to
  // be removed from the device.
  if (log.erase && !counts.clean) {
    std::string why;
    // The brackets matter: without them the first reason would be lost, because the sum would
    // belong to the second branch only. Reasons a and b become "a; b".
    for (const auto& reason : counts.reasons) why += (why.empty() ? "" : "; ") + reason;
    tell(
        "tovral-cli: the download was not clean (%s); %d records in %s, "
        "the device log was kept\n",
        why.c_str(), counts.inFile, file);
    return kExitFault;
  }
  // An erase that was never asked for during the action is no fault here, even with --erase given.
  if (log.erase && counts.eraseAsked && !counts.erased) {
    tell("tovral-cli: the device did not confirm the erase\n");
    return kExitFault;
  }
  // Only news of success is left; Quiet drops it, and the status is the same either way.
  if (verbosity == Verbosity::Quiet) return kExitOk;
  // A download can succeed without replacing the file, for instance when the device log is empty,
  // and the message must then not speak of records in it.
  if (!counts.fileReplaced)
    tell("%s\n", log.file == kStandardStream
                     ? (counts.recordCount == 0 ? "The device log is empty; nothing was written."
                                                : "No record was downloaded; nothing was written.")
                     : fileLeftLine(result, log.file).c_str());
  else
    tell("%d records in %s%s\n", counts.inFile, file,
         counts.erased       ? "; the device log was erased"
         : counts.eraseAsked ? "; the device log was kept"
                             : "");
  return kExitOk;
}

}  // namespace tovral::cli
