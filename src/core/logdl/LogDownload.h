// The log download: asks the device how many records a log holds, sets its
// read position to the first one, fetches the records one by one into a text
// file and at the end offers to erase the log.
//
// On the wire (each sentence ends in CR LF, checksum as in link/Sentence.h):
//   $RDM,<log>*cs         -> a reply whose value between "," and "*" is the count
//   $RSA,<log>,<nnnn>*cs  -> any reply; the read position is now nnnn
//   $RGO,<log>*cs         -> the record at the read position, as one sentence;
//                            the position moves on
//   $RNM,<log>*cs         -> any reply; the log is erased
// One sentence is outstanding at a time; a reply ends with its first line
// feed, and whatever follows it is no part of it. After a time-out the line is
// drained until it is quiet, so that a late reply is not taken for the next.
//
// The output file gets one line per record whose checksum holds: the reply
// without its line end, then CR LF. It is written through the file store
// (core/files/FileStore.h): beside the old file, and renamed over it, synced,
// once the last record is in and before the erase question; after a Stop or a
// hang-up, with the records fetched so far. A download that wrote no record,
// or whose file failed, leaves an existing file as it was.
//
// Before the erase is sent the log is read a second time (RDM, RSA to 0, RGO
// for each record, by the same reply rules) and compared with the records
// written to the file: an error sentence whose checksum holds, or a late
// reply taken for a record, cannot be told from a record by its form, but a
// second reading gives the true record where the first did not. Only when the
// count and every record agree is RNM sent; any fault of the second reading
// keeps the log. The setting "CheckBeforeErase" of the section "Log" in
// Tovral.ini (on by default) lets the window skip it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/Prompts.h"
#include "core/serial/SerialPort.h"

namespace tovral {

inline constexpr int kLogReplyTimeoutMs = 5000;
// After a time-out: the silence that counts as a quiet line, and the most the
// drain waits for it.
inline constexpr int kLogQuietMs = 50;
inline constexpr int kLogDrainCapMs = 1000;

// Tovral.ini: whether the log is read a second time before it is erased.
inline constexpr const char* kLogSettingsSection = "Log";
inline constexpr const char* kCheckBeforeEraseKey = "CheckBeforeErase";
// The setting as the settings file holds it; on when the file or key is missing.
bool checkLogBeforeErase(const std::string& settingsFile);

// A failure of the output file, for the memo.
struct LogFileError {
  enum class Step { Create, Write };
  Step step = Step::Create;
  std::string fileName;
  std::string reason;  // the system's text for it
};

// What the download shows while it runs. The worker calls these; whoever
// implements them decides on which thread they run.
class LogDownloadReport {
 public:
  virtual ~LogDownloadReport() = default;
  virtual void memoLine(const std::string& bytes) = 0;
  virtual void progress(int recordNumber, int recordCount) = 0;
  // The same during the second reading before the erase.
  virtual void checkProgress(int recordNumber, int recordCount) {
    progress(recordNumber, recordCount);
  }
  // The erase question; true to erase the log on the device. The log part
  // says whether the download was clean and, if not, why.
  virtual bool askErase(const ActionResult::Log& log) = 0;
  virtual void fileError(const LogFileError& error) = 0;
};

// The record count of an RDM reply: the text between the first "," and the
// first "*" read as decimal (leading blanks, an optional sign, digits up to the
// first other character; no digit gives 0). No "," before the "*" gives 0.
int parseRecordCount(const std::string& reply);

// Panel 0 of the status bar: "Record <number> of <count>".
std::string recordStatusText(int recordNumber, int recordCount);
// The same during the second reading, short enough for the panel:
// "Checking <number> of <count>".
std::string checkStatusText(int recordNumber, int recordCount);

// Whether a run of that many faults in a row is shown in the memo: at 5, 10,
// 20, 50, 100, 200, 500, ..., so that a device that keeps failing is seen
// without a line for every fault.
bool isFaultRunShown(int faultsInRow);
// "<n> faults in a row"
std::string faultsInRowLine(int faultsInRow);

// Why a download is not clean, from its counts; empty when it is.
std::vector<std::string> uncleanReasons(const ActionResult::Log& log);

// The erase question as the prompt seam shows it. No is the default: Enter
// must never erase.
MessageRequest eraseQuestion(const ActionResult::Log& log);

// The output file name that stands for standard output, for the command line.
inline constexpr const char* kStandardOutputName = "-";

// The memo line before the erase question, so that the user knows what is
// safe before answering: "300 records saved in /home/x/log.txt." (the name
// as given; "1 record saved in ..."), "... written to standard output." for
// "-", and for none "No record saved; <file> was left as it was." or "...; no
// file was written."
std::string recordsSavedLine(int records, const std::string& fileName);

// The memo line for a download that put no file in place: "The device log is
// empty; "<file>" was left as it was." and the like.
std::string fileLeftLine(const ActionResult& result, const std::string& fileName);

// The memo line for a failure of the output file.
std::string logFileErrorLine(const LogFileError& error);

// The erase is confirmed by a reply whose checksum holds and that says "OK";
// anything else (an error sentence, say) leaves the log as it may be.
bool isEraseConfirmed(const std::string& reply);
inline constexpr const char* kEraseNotConfirmed = "The device did not confirm the erase.";

// One download on an open port. Execute() runs it to its end: the device has
// no records, the user answered the erase question, the log was erased, the
// stop signal was set, the line hung up or the output file failed, and
// returns how it ended. It never closes the port; the caller does.
class LogDownload {
 public:
  LogDownload(SerialPort& port, const Event& stop, LogDownloadReport& report,
              std::string outputFileName, std::uint16_t logSelector,
              int replyTimeoutMs = kLogReplyTimeoutMs);

  ActionResult Execute();

  // Gives up after that many faults in a row (a read fault): time-outs,
  // wrong checksums and error sentences with no count or record between
  // them. 0, as in the window, goes on until stopped.
  void setGiveUpAfter(int faultsInRow) { giveUpAfter_ = faultsInRow; }
  // Whether the records fetched before the stop signal are put in place (the
  // window's Stop, as designed) or dropped, the old file staying as it was
  // (the command line's Ctrl-C).
  void setKeepFetchedOnStop(bool keep) { keepFetchedOnStop_ = keep; }
  // Whether the log is read a second time before the erase (on unless set).
  void setCheckBeforeErase(bool check) { checkBeforeErase_ = check; }

  int recordCount() const { return recordCount_; }
  int recordNumber() const { return recordNumber_; }

 private:
  // One sentence out and its reply in, echoed to the memo.
  struct Exchange {
    std::string sentence;  // as sent, without its line end
    bool sent = false;
    WaitResult waited = WaitResult::Timeout;
    std::string reply;    // Ready: up to its first line feed, its line end removed
    int strayBefore = 0;  // bytes waiting before the sentence went out
    int strayAfter = 0;   // bytes after the reply's line feed
  };
  Exchange exchange(std::string sentence);
  std::string command(int state) const;
  bool drainLine();
  // The second reading; true when it agrees with the file. Otherwise the memo
  // and the result say where it differed or what failed.
  bool secondReading(ActionResult& result);

  SerialPort& port_;
  const Event& stop_;
  LogDownloadReport& report_;
  std::string outputFileName_;
  std::uint16_t logSelector_;
  int replyTimeoutMs_;
  int recordCount_ = 0;
  int recordNumber_ = 0;
  int giveUpAfter_ = 0;
  bool keepFetchedOnStop_ = true;
  bool checkBeforeErase_ = true;
  // The records written to the file, by their place in the log; none where a
  // record was left out.
  std::vector<std::optional<std::string>> fileRecords_;
};

}  // namespace tovral
