// An ActionHost that records what a configuration action shows.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/link/ActionHost.h"

namespace tovral::test {

class RecordingHost : public ActionHost {
 public:
  void addMemoLine(const std::string& bytes) override { memo.push_back(bytes); }
  void setGaugeMaximum(int maximum) override { gaugeMaximum = maximum; }
  void setGaugePosition(int position) override { gaugePositions.push_back(position); }
  void clearMemo() override {
    memo.clear();
    ++memoClears;
  }
  void setStatusText(const std::string& text) override { statusText = text; }
  void SetActionsEnabled(bool enabled) override { actionsEnabled = enabled; }
  void setTerminalButtonEnabled(bool enabled) override { terminalButtonEnabled = enabled; }
  void setKeepAliveEnabled(bool enabled) override {
    keepAlive = enabled;
    keepAliveCalls.push_back(enabled);
  }

  void pause(int milliseconds) override {
    pauses.push_back(milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  std::vector<std::string> memo;
  int memoClears = 0;
  int gaugeMaximum = -1;
  std::vector<int> gaugePositions;
  std::string statusText;
  bool actionsEnabled = true;
  bool terminalButtonEnabled = true;
  bool keepAlive = false;
  std::vector<bool> keepAliveCalls;
  std::vector<int> pauses;
};

}  // namespace tovral::test
