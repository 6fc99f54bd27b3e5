// What a log download reports, recorded as it reported it, with the erase
// question answered by script (No once the script runs out).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/logdl/LogDownload.h"

namespace tovral::test {

class RecordingLogReport : public LogDownloadReport {
 public:
  void memoLine(const std::string& bytes) override { memo.push_back(bytes); }
  void progress(int recordNumber, int recordCount) override {
    steps.emplace_back(recordNumber, recordCount);
    if (onProgress) onProgress(recordNumber, recordCount);
  }
  void checkProgress(int recordNumber, int recordCount) override {
    checkSteps.emplace_back(recordNumber, recordCount);
    if (onCheckProgress) onCheckProgress(recordNumber, recordCount);
  }
  bool askErase(const ActionResult::Log& log) override {
    asked.push_back(log.missing);
    askedLogs.push_back(log);
    if (onAsk) onAsk();
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void fileError(const LogFileError& error) override { fileErrors.push_back(error); }

  std::vector<std::string> memo;
  std::vector<std::pair<int, int>> steps;
  std::vector<std::pair<int, int>> checkSteps;  // of the second reading
  std::vector<int> asked;                       // the missing count of each erase question
  std::vector<ActionResult::Log> askedLogs;
  std::deque<bool> answers;
  std::vector<LogFileError> fileErrors;
  std::function<void(int, int)> onProgress;
  std::function<void(int, int)> onCheckProgress;
  std::function<void()> onAsk;  // before the answer is given
};

}  // namespace tovral::test
