// What a modal device action (a table, the records) needs around it when the
// fuzzer drives it: a host that records the memo, prompts that answer from the
// script, and the action's working directory and port.
#pragma once

#include <string>
#include <vector>

#include "core/link/ActionHost.h"
#include "core/link/Prompts.h"
#include "fuzz/ScriptedLine.h"

namespace tovral::fuzz {

// Records the memo and the keep-alive; a pause does not wait, as the window
// would not hold the line meanwhile either.
class FuzzHost : public ActionHost {
 public:
  void addMemoLine(const std::string& bytes) override { memo.push_back(bytes); }
  void setGaugeMaximum(int) override {}
  void setGaugePosition(int) override {}
  void clearMemo() override { memo.clear(); }
  void setStatusText(const std::string&) override {}
  void SetActionsEnabled(bool) override {}
  void setTerminalButtonEnabled(bool) override {}
  void setKeepAliveEnabled(bool enabled) override { keepAlive = enabled; }
  void pause(int) override {}

  std::vector<std::string> memo;
  bool keepAlive = false;
};

// Answers the "Ignore?" question from the script; records every box.
class FuzzPrompts : public Prompts {
 public:
  explicit FuzzPrompts(ScriptedAnswers& answers);
  ~FuzzPrompts() override;
  FuzzPrompts(const FuzzPrompts&) = delete;
  FuzzPrompts& operator=(const FuzzPrompts&) = delete;

  PromptButton message(const MessageRequest& request) override;
  std::optional<std::string> fileName(const FileRequest&) override { return std::nullopt; }
  std::optional<std::string> inputText(const std::string&, const std::string&,
                                       const std::string&) override {
    return std::nullopt;
  }

  struct Box {
    MessageRequest request;
    PromptButton answer;
  };
  std::vector<Box> boxes;

 private:
  ScriptedAnswers& answers_;
  Prompts* previous_;
};

// For the action's run: the scratch directory as working directory (with the
// given Vyxstr.ini) and the port pointed at the line; both put back after.
class ActionScene {
 public:
  ActionScene(ScriptedLine& line, const std::string& localisation);
  ~ActionScene();
  ActionScene(const ActionScene&) = delete;
  ActionScene& operator=(const ActionScene&) = delete;

 private:
  std::string previousDirectory_;
};

// True when the memo line is the exchange's request of this command
// ("==>$RLE,...", "==>$REE,...").
bool isRequest(const std::string& memoLine, const std::string& command);

}  // namespace tovral::fuzz
