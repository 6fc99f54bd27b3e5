// The prompt seam answered by script: each question takes the next scripted
// answer and is recorded, so a test can check what the user was asked. A
// question without a scripted answer is recorded as unexpected and answered
// with Cancel (or nothing), so that a test fails instead of hanging.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/action/Prompts.h"

namespace tovral::test {

struct AskedMessage {
  MessageRequest request;
  PromptButton answer;
};

class ScriptedPrompts : public Prompts {
 public:
  ScriptedPrompts();   // installs itself
  ~ScriptedPrompts();  // restores the previous implementation

  void answerMessage(PromptButton button);
  void answerFile(std::optional<std::string> path);
  void answerInput(std::optional<std::string> text);

  PromptButton message(const MessageRequest& request) override;
  std::optional<std::string> fileName(const FileRequest& request) override;
  std::optional<std::string> inputText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;

  std::vector<AskedMessage> messages() const;
  std::vector<FileRequest> files() const;
  std::vector<std::string> inputCaptions() const;
  // Questions asked without a scripted answer.
  std::vector<std::string> unexpected() const;
  bool allAnswersUsed() const;

 private:
  mutable std::mutex mutex_;
  Prompts* previous_ = nullptr;
  std::deque<PromptButton> messageAnswers_;
  std::deque<std::optional<std::string>> fileAnswers_;
  std::deque<std::optional<std::string>> inputAnswers_;
  std::vector<AskedMessage> messages_;
  std::vector<FileRequest> files_;
  std::vector<std::string> inputCaptions_;
  std::vector<std::string> unexpected_;
};

}  // namespace tovral::test
