// An ActionHost that records what a device action shows.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/action/ActionHost.h"

namespace tovral::test {

class RecordingHost : public ActionHost {
 public:
  void addMemoLine(const std::string& bytes) override { memo.push_back(bytes); }
  void setGaugeMaximum(int maximum) override { gaugeMaximum = maximum; }
  void setGaugePosition(int position) override { gaugePositions.push_back(position); }
  void showProgress(const std::string& text) override { progressTexts.push_back(text); }
  void exchanged() override {
    ++exchangesEnded;
    if (onExchanged) onExchanged();
  }
  void clearMemo() override {
    memo.clear();
    ++memoClears;
  }
  void setStatusText(const std::string& text) override { statusText = text; }
  void SetActionsEnabled(bool enabled) override { actionsEnabled = enabled; }
  void setTerminalButtonEnabled(bool enabled) override { terminalButtonEnabled = enabled; }

  void pause(int milliseconds) override {
    // Recorded before onPause, which can therefore read the current length from pauses.back(). The
    // wait is real, so long pauses slow the test.
    pauses.push_back(milliseconds);
    if (onPause) onPause();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  std::vector<std::string> memo;
  int memoClears = 0;
  int gaugeMaximum = -1;
  std::vector<int> gaugePositions;
  // Every text a batch showed of its progress, in order.
  std::vector<std::string> progressTexts;
  int exchangesEnded = 0;
  std::string statusText;
  bool actionsEnabled = true;
  bool terminalButtonEnabled = true;
  std::vector<int> pauses;
  // Runs as a pause starts, before it waits.
  std::function<void()> onPause;
  // Runs as each exchange ends, answered or not.
  std::function<void()> onExchanged;
};

}  // namespace tovral::test
