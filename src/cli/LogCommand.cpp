#include "cli/LogCommand.h"

#include <csignal>
#include <cstdio>

#include "cli/Interrupt.h"
#include "core/link/LineOwner.h"
#include "core/link/OpenPort.h"
#include "core/logdl/LogDownload.h"

namespace tovral::cli {

namespace {

class ConsoleLogReport : public LogDownloadReport {
 public:
  ConsoleLogReport(ConsoleHost& host, Progress& progress, Event& stop, bool erase)
      : host_(host), progress_(progress), stop_(stop), erase_(erase) {}

  void memoLine(const std::string& bytes) override {
    host_.addMemoLine(bytes);
    if (bytes == "Communication fault!") {
      if (++faultsInRow_ >= kFaultsInRowToGiveUp) {
        gaveUp = true;
        stop_.set();
      }
    } else if (bytes.rfind("<== ", 0) == 0) {
      faultsInRow_ = 0;
    } else if (bytes == "Ok" && askedErase) {
      erased = true;
    }
  }

  void progress(int recordNumber, int recordCount) override {
    if (recordCount != total_) {
      total_ = recordCount;
      progress_.start("records", recordCount);
    }
    progress_.step(recordNumber);
    records = recordNumber;
    count = recordCount;
  }

  bool askErase(int missingCount) override {
    askedErase = true;
    missing = missingCount;
    // Only what is safely in the file may go from the device.
    return erase_ && missingCount == 0;
  }

  void fileError(const LogFileError& error) override {
    fileFailed = true;
    progress_.finish();
    std::fprintf(stderr, "tovral-cli: %s\n", logFileErrorLine(error).c_str());
  }

  bool gaveUp = false;
  bool askedErase = false;
  bool erased = false;
  bool fileFailed = false;
  int missing = 0;
  int records = 0;
  int count = 0;

 private:
  ConsoleHost& host_;
  Progress& progress_;
  Event& stop_;
  bool erase_;
  int faultsInRow_ = 0;
  int total_ = -1;
};

}  // namespace

int runLogDownload(const LogOptions& options, Verbosity verbosity) {
  ConsolePrompts prompts;
  Prompts* previous = setPrompts(&prompts);
  Progress progress(verbosity);
  ConsoleHost host(verbosity, progress);
  int status = kExitOk;

  if (portIsOff() || !lineOwner().acquire(LineUse::LogDownload)) {
    if (!prompts.portFailed)
      std::fprintf(stderr, "tovral-cli: the port is Off in %s; name one with --port\n",
                   kSettingsFile);
    setPrompts(previous);
    return kExitPort;
  }
  Event stop{Event::Reset::Manual};
  InterruptGuard interrupt(stop);
  ConsoleLogReport report(host, progress, stop, options.erase);
  {
    LogDownload download(*PortHandle, stop, report, options.file, 1);
    download.Execute();
  }
  const bool hungUp = PortHandle->hungUp();
  lineOwner().release(LineUse::LogDownload);
  progress.finish();

  if (report.fileFailed) {
    status = kExitFile;
  } else if (hungUp) {
    std::fprintf(stderr, "tovral-cli: the line was closed after %d of %d records\n", report.records,
                 report.count);
    status = kExitFault;
  } else if (report.gaveUp) {
    std::fprintf(stderr, "tovral-cli: the device does not answer (%d of %d records in %s)\n",
                 report.records, report.count, options.file.c_str());
    status = kExitFault;
  } else if (interrupt.interrupted()) {
    std::fprintf(stderr, "tovral-cli: interrupted after %d of %d records\n", report.records,
                 report.count);
    status = kExitFault;
  } else if (report.missing > 0) {
    std::fprintf(stderr,
                 "tovral-cli: %d of %d records had a wrong checksum and are not in %s; "
                 "the device log was kept\n",
                 report.missing, report.count, options.file.c_str());
    status = kExitFault;
  } else if (verbosity != Verbosity::Quiet && report.count == 0) {
    std::fprintf(stderr, "The device log is empty; no file was written.\n");
  } else if (verbosity != Verbosity::Quiet) {
    std::fprintf(stderr, "%d records in %s%s\n", report.records, options.file.c_str(),
                 report.erased       ? "; the device log was erased"
                 : report.askedErase ? "; the device log was kept"
                                     : "");
  }
  if (options.erase && report.askedErase && report.missing == 0 && !report.erased &&
      status == kExitOk) {
    std::fprintf(stderr, "tovral-cli: the device did not confirm the erase\n");
    status = kExitFault;
  }
  setPrompts(previous);
  return status;
}

}  // namespace tovral::cli
