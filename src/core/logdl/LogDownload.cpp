#include "core/logdl/LogDownload.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/files/FileStore.h"
#include "core/files/IniFile.h"
#include "core/protocol/ProgressMeter.h"
#include "core/protocol/Sentence.h"

namespace tovral {

namespace {

// The states of the exchange: which command goes out next.
enum State { kAskCount = 1, kSetPosition = 2, kFetchRecord = 3, kErase = 4 };

constexpr std::size_t kMaxReply = 255;
// What is taken of the bytes around a reply, to count them.
constexpr std::size_t kMaxStray = 4096;

// The output file, through the file store: the records go into a temporary
// file beside it and replace the old file only at commit(), so that a download
// that fails or is broken off leaves the old file as it was. The name "-" is
// standard output: the records are held and written there at commit().
class LogFile {
 public:
  bool create(const std::string& name, std::string& reason) {
    name_ = name;
    if (toStandardOutput()) return true;
    StoreFailure failure;
    if (pending_.begin(name, failure)) return true;
    reason = failure.reason;
    return false;
  }

  // Writes the record and CR LF. A failed write spoils the new file, which is
  // then never put in place.
  bool writeLine(const std::string& record, std::string& reason) {
    const std::string line = record + "\r\n";
    if (toStandardOutput()) {
      held_ += line;
    } else {
      StoreFailure failure;
      // A line after a commit (the erase went unanswered and the device gave
      // one more record): the new file starts from what was committed.
      if (!pending_.active() && !pending_.begin(name_, failure, true)) {
        reason = failure.reason;
        return false;
      }
      if (!pending_.append(line, failure)) {
        reason = failure.reason;
        return false;
      }
    }
    ++uncommitted_;
    return true;
  }

  // Puts the records written so far in place: synced and renamed over the old
  // file, or written to standard output. The log may be erased only after it.
  bool commit(std::string& reason) {
    if (uncommitted_ == 0) return true;
    if (toStandardOutput()) {
      if (!writeAll(STDOUT_FILENO, held_)) {
        reason = std::strerror(errno);
        return false;
      }
      held_.clear();
    } else {
      StoreFailure failure;
      if (!pending_.commit(failure)) {
        reason = failure.reason;
        return false;
      }
    }
    uncommitted_ = 0;
    replaced_ = true;
    return true;
  }

  // At the end: what was written and not yet committed is put in place when
  // keep says so, or else dropped, the old file staying as it was.
  bool finish(bool keep, std::string& reason) {
    if (keep && uncommitted_ > 0) return commit(reason);
    pending_.discard();
    held_.clear();
    return true;
  }

  // Whether a download put records in place: otherwise the file is as it was.
  bool replaced() const { return replaced_; }
  bool toStandardOutput() const { return name_ == kStandardOutputName; }

 private:
  std::string name_;
  PendingFile pending_;
  std::string held_;  // for standard output
  int uncommitted_ = 0;
  bool replaced_ = false;
};

// Leading and trailing blanks and control characters off.
std::string trimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

// The word of a sentence: what stands between "$" and the first "," or "*".
std::string sentenceWord(const std::string& reply) {
  const std::size_t dollar = reply.find('$');
  if (dollar == std::string::npos) return {};
  const std::size_t end = reply.find_first_of(",*\r\n", dollar + 1);
  return reply.substr(dollar + 1, end == std::string::npos ? std::string::npos : end - dollar - 1);
}

bool isErrorSentence(const std::string& reply) {
  return sentenceWord(reply) == "ERR";
}

void settleClean(ActionResult::Log& log) {
  log.reasons = uncleanReasons(log);
  log.clean = log.reasons.empty();
}

// The reply's line end goes: its first CR and whatever follows it.
void removeLineEnd(std::string& reply) {
  const std::size_t cr = reply.find('\r');
  if (cr != std::string::npos) reply.erase(cr, 2);
}

}  // namespace

int parseRecordCount(const std::string& reply) {
  const std::size_t comma = reply.find(',');
  const std::size_t star = reply.find('*');
  if (comma == std::string::npos || (star != std::string::npos && star < comma)) return 0;
  const std::string value =
      reply.substr(comma + 1, star == std::string::npos ? std::string::npos : star - comma - 1);
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long count = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    count = count * 10 + (value[i] - '0');
    if (count > INT_MAX) count = static_cast<long long>(INT_MAX) + 1;  // saturate
  }
  if (negative) count = -count;
  if (count > INT_MAX) return INT_MAX;
  if (count < INT_MIN) return INT_MIN;
  return static_cast<int>(count);
}

std::string recordStatusText(int recordNumber, int recordCount) {
  return progressText("Record", recordNumber, recordCount, -1);
}

std::string checkStatusText(int recordNumber, int recordCount) {
  return progressText("Checking", recordNumber, recordCount, -1);
}

bool isFaultRunShown(int faultsInRow) {
  if (faultsInRow < 5) return false;
  int n = faultsInRow;
  while (n % 10 == 0) n /= 10;
  return n == 1 || n == 2 || n == 5;
}

std::string faultsInRowLine(int faultsInRow) {
  return std::to_string(faultsInRow) + " faults in a row";
}

bool checkLogBeforeErase(const std::string& settingsFile) {
  return IniFile(settingsFile).readInteger(kLogSettingsSection, kCheckBeforeEraseKey, 1) != 0;
}

std::vector<std::string> uncleanReasons(const ActionResult::Log& log) {
  std::vector<std::string> reasons;
  auto add = [&](int count, const char* one, const char* many) {
    if (count == 1) reasons.push_back(std::string("1 ") + one);
    if (count > 1) reasons.push_back(std::to_string(count) + " " + many);
  };
  add(log.timeouts, "time-out", "time-outs");
  add(log.checksumFailures, "checksum failure", "checksum failures");
  add(log.strayBytes, "byte outside a reply", "bytes outside a reply");
  add(log.errorReplies, "error sentence in place of a record",
      "error sentences in place of a record");
  if (log.inFile < log.recordCount)
    reasons.push_back(std::to_string(log.inFile) + " of " + std::to_string(log.recordCount) +
                      " records in the file");
  return reasons;
}

MessageRequest eraseQuestion(const ActionResult::Log& log) {
  MessageRequest request;
  request.icon = PromptIcon::Question;
  request.title = "Question";
  request.text = "Erase messages?";
  if (!log.clean) {
    std::string why;
    for (const auto& reason : log.reasons) why += (why.empty() ? "" : "; ") + reason;
    request.detail =
        "The download was not clean (" + why + "). Erasing loses what is not in the file.";
  }
  request.buttons = {PromptButton::Yes, PromptButton::No};
  request.defaultButton = PromptButton::No;
  return request;
}

bool isEraseConfirmed(const std::string& reply) {
  // A checksum that holds is not enough: "$ERR*45" has one too.
  return VerifyChecksum(reply) && reply.find("OK") != std::string::npos;
}

std::string logFileErrorLine(const LogFileError& error) {
  const char* what =
      error.step == LogFileError::Step::Create ? "cannot be created" : "cannot be written";
  return "The log file \"" + error.fileName + "\" " + what + ": " + error.reason +
         ". The download has ended.";
}

std::string recordsSavedLine(int records, const std::string& fileName) {
  const bool toStandardOutput = fileName == kStandardOutputName;
  if (records <= 0) {
    struct stat info {};
    if (toStandardOutput || ::stat(fileName.c_str(), &info) != 0)
      return "No record saved; no file was written.";
    return "No record saved; " + fileName + " was left as it was.";
  }
  const std::string count = records == 1 ? "1 record" : std::to_string(records) + " records";
  return count +
         (toStandardOutput ? " written to standard output." : " saved in " + fileName + ".");
}

std::string fileLeftLine(const ActionResult& result, const std::string& fileName) {
  struct stat info {};
  const bool exists = ::stat(fileName.c_str(), &info) == 0;
  const ActionResult::Log& log = result.log;
  const std::string why = result.end == ActionEnd::Done && log.recordCount == 0
                              ? "The device log is empty"
                          : log.inFile == 0 ? "No record was downloaded"
                                            : "The download was broken off";
  return why + "; " +
         (exists ? "\"" + fileName + "\" was left as it was." : "no file was written.");
}

LogDownload::LogDownload(SerialPort& port, const Event& stop, LogDownloadReport& report,
                         std::string outputFileName, std::uint16_t logSelector, int replyTimeoutMs)
    : port_(port),
      stop_(stop),
      report_(report),
      outputFileName_(std::move(outputFileName)),
      logSelector_(logSelector),
      replyTimeoutMs_(replyTimeoutMs) {}

std::string LogDownload::command(int state) const {
  char text[64];
  switch (state) {
    case kAskCount:
      std::snprintf(text, sizeof text, "$RDM,%d*00\r\n", logSelector_);
      break;
    case kSetPosition:
      std::snprintf(text, sizeof text, "$RSA,%d,%4.4d*00\r\n", logSelector_, recordNumber_);
      break;
    case kFetchRecord:
      std::snprintf(text, sizeof text, "$RGO,%d*00\r\n", logSelector_);
      break;
    default:
      std::snprintf(text, sizeof text, "$RNM,%d*00\r\n", logSelector_);
      break;
  }
  return text;
}

// Discards what comes until the line has been quiet for kLogQuietMs, at most
// kLogDrainCapMs in all. False when the stop signal ended it.
bool LogDownload::drainLine() {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kLogDrainCapMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const WaitResult waited =
        port_.wait(-1, static_cast<int>(std::min<long long>(left, kLogQuietMs)), &stop_);
    if (waited == WaitResult::Stopped) return false;
    if (waited != WaitResult::Ready) break;  // quiet, or a hang-up the next wait shows
    port_.purge();
  }
  port_.purge();
  return true;
}

LogDownload::Exchange LogDownload::exchange(std::string sentence) {
  Exchange done;
  AppendChecksum(sentence);
  done.sentence = trimmed(sentence);
  report_.memoLine("==> " + done.sentence);
  // A reply that came after its time-out must not pass for the answer to
  // this sentence: an RSA taken for a record would shift every record by one.
  // Bytes here came after a reply's line feed or out of turn.
  done.strayBefore = static_cast<int>(port_.take(kMaxStray).size());
  port_.purge();
  // A line that is gone shows in the wait below.
  done.sent = port_.write(sentence);
  done.waited = port_.wait('\n', replyTimeoutMs_, &stop_);
  if (done.waited != WaitResult::Ready) return done;

  std::string reply = port_.take(kMaxReply);
  std::string rest = port_.take(kMaxStray);
  port_.purge();  // an over-long reply's rest, and anything else stale
  // The reply ends at its first line feed; what follows is no part of it.
  const std::size_t lineFeed = reply.find('\n');
  if (lineFeed != std::string::npos) {
    rest.insert(0, reply, lineFeed + 1);
    reply.erase(lineFeed + 1);
  } else {
    // Over-long: its rest up to the line feed still belongs to it.
    const std::size_t restLineFeed = rest.find('\n');
    rest.erase(0, restLineFeed == std::string::npos ? rest.size() : restLineFeed + 1);
  }
  done.strayAfter = static_cast<int>(rest.size());
  removeLineEnd(reply);
  report_.memoLine("<== " + reply);
  done.reply = std::move(reply);
  return done;
}

bool LogDownload::secondReading(ActionResult& result) {
  ActionResult::Log& log = result.log;
  log.checked = true;
  report_.memoLine("Reading the log again to check the file...");
  const int count = recordCount_;
  // Where the second reading is: 0 the count, 1 the read position, then
  // each record; at is the record's place in the log (from 0).
  long long step = 0, at = -1;  // a count near INT_MAX must not overflow
  auto where = [&] {
    if (step == 0) return std::string("the record count");
    if (step == 1) return std::string("the read position");
    return "record " + std::to_string(at + 1) + " of " + std::to_string(count);
  };
  auto kept = [&](const std::string& why, int record, bool fault) {
    log.checkFailure = why;
    result.end = ActionEnd::ReadFault;
    result.fault = {-1, record, why};
    if (fault) result.faults.push_back(result.fault);
    std::string line = why + "; the device log was kept.";
    line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    report_.memoLine(line);
    return false;
  };
  report_.checkProgress(0, count);

  char text[64];
  // RDM, then RSA to the first record, then RGO for each.
  for (; step < static_cast<long long>(count) + 2; ++step) {
    if (step == 0)
      std::snprintf(text, sizeof text, "$RDM,%d*00\r\n", logSelector_);
    else if (step == 1)
      std::snprintf(text, sizeof text, "$RSA,%d,%4.4d*00\r\n", logSelector_, 0);
    else
      std::snprintf(text, sizeof text, "$RGO,%d*00\r\n", logSelector_);
    at = step < 2 ? -1 : step - 2;
    const Exchange done = exchange(text);
    if (done.sent) ++result.exchanges;
    const int record = at < 0 ? -1 : static_cast<int>(at + 1);
    switch (done.waited) {
      case WaitResult::Ready:
        break;
      case WaitResult::Timeout:
        report_.memoLine("Communication fault!");
        return kept("the second reading got no reply at " + where() + " within " +
                        std::to_string(replyTimeoutMs_) + " ms",
                    record, true);
      case WaitResult::HangUp:
        report_.memoLine("Communication fault!");
        report_.memoLine("The serial line was closed by the other side; the download has ended.");
        log.checkFailure = "the line was closed during the second reading";
        result.end = ActionEnd::Stopped;
        result.fault = {-1, -1, "the line was closed"};
        result.faults.push_back(result.fault);
        return false;
      case WaitResult::Stopped:
      case WaitResult::Woken:
        log.checkFailure = "stopped during the second reading";
        result.end = ActionEnd::Stopped;
        report_.memoLine("Stopped during the second reading; the device log was kept.");
        return false;
    }
    // What waited before the first sentence came while the question was open.
    if ((step > 0 && done.strayBefore > 0) || done.strayAfter > 0)
      return kept("the second reading got bytes outside a reply at " + where(), record, true);
    if (step == 1) {  // RSA: its reply is not tested, as in the download
      report_.memoLine("Set Record 0");
      continue;
    }
    const bool valid = VerifyChecksum(done.reply);
    if (!valid) report_.memoLine("CheckSum Error");
    if (!valid) return kept("the second reading got a wrong checksum at " + where(), record, true);
    if (isErrorSentence(done.reply))
      return kept("the second reading got an error sentence at " + where(), record, true);
    if (step == 0) {
      log.checkCount = std::max(parseRecordCount(done.reply), 0);
      report_.memoLine("RecordCount=" + std::to_string(log.checkCount));
      if (log.checkCount != count)
        return kept("the second reading counts " + std::to_string(log.checkCount) +
                        " records, the first " + std::to_string(count),
                    -1, false);
      continue;
    }
    report_.checkProgress(record, count);
    const std::size_t place = static_cast<std::size_t>(at);
    const bool same = place < fileRecords_.size() && fileRecords_[place] == done.reply;
    if (!same) {
      log.checkDifferentAt = record;
      const bool inFile = place < fileRecords_.size() && fileRecords_[place].has_value();
      return kept(inFile ? "the second reading differs at " + where()
                         : "the second reading found " + where() + ", which is not in the file",
                  record, false);
    }
  }
  log.checkAgreed = true;
  report_.memoLine("The second reading agrees with the file.");
  return true;
}

ActionResult LogDownload::Execute() {
  ActionResult result;
  result.kind = ActionKind::LogDownload;
  ActionResult::Log& log = result.log;
  auto fileFailed = [&](LogFileError::Step step, const std::string& why) {
    report_.fileError({step, outputFileName_, why});
    result.end = ActionEnd::FileError;
    result.file = outputFileName_;
    result.fileReason = why;
  };
  LogFile file;
  std::string reason;
  if (!file.create(outputFileName_, reason)) {
    fileFailed(LogFileError::Step::Create, reason);
    return result;
  }

  int state = kAskCount;
  recordCount_ = 0;
  recordNumber_ = 0;
  fileRecords_.clear();
  int missing = 0;
  int faultsInRow = 0;
  report_.progress(recordNumber_, recordCount_);

  bool ended = false;
  // All records are in (or left out): the erase question decides what comes next.
  auto lastRecordHandled = [&] {
    // A stop that came meanwhile, or while the question was open, means no erasing.
    if (stop_.isSet()) return true;
    // The file is in place before the question: erasing may follow at once.
    if (!file.commit(reason)) {
      fileFailed(LogFileError::Step::Write, reason);
      return true;
    }
    // What is safe comes before the question that can lose what is not.
    report_.memoLine(recordsSavedLine(log.inFile, outputFileName_));
    settleClean(log);
    log.eraseAsked = true;
    const bool erase = report_.askErase(log);
    if (stop_.isSet() || !erase) return true;
    if (checkBeforeErase_ && !secondReading(result)) return true;
    log.eraseSent = true;
    report_.memoLine("Erase...");
    state = kErase;
    return false;
  };
  // One more fault with no count or record since the last: shown now and
  // then, and the end of the download when the caller gives up after so many.
  auto faultInRow = [&] {
    ++faultsInRow;
    log.mostFaultsInRow = std::max(log.mostFaultsInRow, faultsInRow);
    if (isFaultRunShown(faultsInRow)) report_.memoLine(faultsInRowLine(faultsInRow));
    if (giveUpAfter_ <= 0 || faultsInRow < giveUpAfter_) return false;
    result.end = ActionEnd::ReadFault;
    result.fault = result.faults.back();
    return true;
  };

  while (!ended) {
    const bool countStray = result.exchanges > 0 && !log.eraseSent;
    const Exchange done = exchange(command(state));
    if (countStray) log.strayBytes += done.strayBefore;
    // Only a sentence that went out counts as an exchange.
    if (done.sent) ++result.exchanges;

    switch (done.waited) {
      case WaitResult::Ready: {
        const std::string& reply = done.reply;
        if (!log.eraseSent) log.strayBytes += done.strayAfter;
        const bool valid = VerifyChecksum(reply);
        switch (state) {
          case kAskCount:
            if (!valid) {
              report_.memoLine("CheckSum Error");
              ++log.checksumFailures;
              result.faults.push_back({-1, -1, "record count: checksum wrong"});
              ended = faultInRow();
              break;
            }
            faultsInRow = 0;
            // A negative count would fetch one record and offer to erase the log.
            recordCount_ = std::max(parseRecordCount(reply), 0);
            log.recordCount = recordCount_;
            report_.memoLine("RecordCount=" + std::to_string(recordCount_));
            if (recordCount_ == 0)
              ended = true;
            else
              state = kSetPosition;
            break;
          case kSetPosition:
            report_.memoLine("Set Record " + std::to_string(recordNumber_));
            state = kFetchRecord;
            break;
          case kFetchRecord:
            ++recordNumber_;
            log.fetched = recordNumber_;
            report_.progress(recordNumber_, recordCount_);
            if (valid) {
              // Written like any record: by form it cannot be told from one.
              const bool error = isErrorSentence(reply);
              if (error) {
                ++log.errorReplies;
                result.faults.push_back(
                    {-1, recordNumber_, "an error sentence in place of the record"});
              }
              if (!file.writeLine(reply, reason)) {
                fileFailed(LogFileError::Step::Write, reason);
                ended = true;
                break;
              }
              ++log.inFile;
              fileRecords_.resize(static_cast<std::size_t>(recordNumber_ - 1));
              fileRecords_.push_back(reply);
              if (!error)
                faultsInRow = 0;
              else if (faultInRow()) {
                ended = true;
                break;
              }
            } else {
              report_.memoLine("CheckSum Error");
              ++log.checksumFailures;
              result.faults.push_back({-1, recordNumber_, "checksum wrong"});
              ++missing;
              log.missing = missing;
              // Set the device to the record after the failed one, unless that
              // was the last: there is nothing past the end to fetch.
              state = kSetPosition;
              if (faultInRow()) {
                ended = true;
                break;
              }
            }
            if (recordCount_ <= recordNumber_) ended = lastRecordHandled();
            break;
          default:  // kErase
            log.erased = isEraseConfirmed(reply);
            if (!log.erased) {
              result.end = ActionEnd::WriteFault;
              result.fault = {-1, -1, "the device did not confirm the erase"};
              result.faults.push_back(result.fault);
            }
            report_.memoLine(log.erased ? "Ok" : kEraseNotConfirmed);
            ended = true;
            break;
        }
        break;
      }
      case WaitResult::Timeout:
        if (!log.eraseSent) ++log.timeouts;
        result.faults.push_back({-1, state == kFetchRecord ? recordNumber_ + 1 : -1,
                                 "no reply to " + done.sentence + " within " +
                                     std::to_string(replyTimeoutMs_) + " ms"});
        // Set the device back to the record it did not answer for.
        if (state != kAskCount) state = kSetPosition;
        report_.memoLine("Communication fault!");
        if (!drainLine()) {
          result.end = ActionEnd::Stopped;
          ended = true;
          break;
        }
        ended = faultInRow();
        break;
      case WaitResult::HangUp:
        report_.memoLine("Communication fault!");
        report_.memoLine("The serial line was closed by the other side; the download has ended.");
        result.end = ActionEnd::Stopped;
        result.fault = {-1, -1, "the line was closed"};
        result.faults.push_back(result.fault);
        ended = true;
        break;
      case WaitResult::Stopped:
      case WaitResult::Woken:
        result.end = ActionEnd::Stopped;
        ended = true;
        break;
    }
  }
  if (!log.eraseAsked) {
    settleClean(log);
    if (result.end != ActionEnd::Done && log.clean) {
      log.clean = false;
      log.reasons.push_back("the download did not finish");
    }
  }
  // A stop that came while the erase question was open ends the download too.
  if (result.end == ActionEnd::Done && stop_.isSet()) result.end = ActionEnd::Stopped;

  // Records fetched before a Stop or a hang-up are put in place, as the file
  // of a download that ended there (unless the caller asked otherwise); after
  // a failed write the old file stays.
  const bool keep = result.end != ActionEnd::FileError && (keepFetchedOnStop_ || !stop_.isSet());
  if (!file.finish(keep, reason) && result.end != ActionEnd::FileError)
    fileFailed(LogFileError::Step::Write, reason);
  log.fileReplaced = file.replaced();
  // The design deleted an empty file silently; an existing file that stays
  // as it was is worth a word.
  struct stat info {};
  if (!file.replaced() && result.end != ActionEnd::FileError && !file.toStandardOutput() &&
      ::stat(outputFileName_.c_str(), &info) == 0)
    report_.memoLine(fileLeftLine(result, outputFileName_));
  return result;
}

}  // namespace tovral
