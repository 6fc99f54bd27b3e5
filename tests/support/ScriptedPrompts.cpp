/*
 * Answers prompts from three first-in, first-out queues, one for each kind of question, so the
 * order between different kinds is not checked. One mutex guards the queues and the records,
 * letting one thread ask while another scripts or reads. The getters return copies, which stay
 * valid after the lock is released.
 */
#include "support/ScriptedPrompts.h"

namespace tovral::test {

ScriptedPrompts::ScriptedPrompts() {
  previous_ = setPrompts(this);
}
// Nested instances must end in reverse order of creation, or a destroyed one could be installed
// again.
ScriptedPrompts::~ScriptedPrompts() {
  setPrompts(previous_);
}

void ScriptedPrompts::answerMessage(PromptButton button) {
  std::lock_guard lock(mutex_);
  messageAnswers_.push_back(button);
}
void ScriptedPrompts::answerFile(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  fileAnswers_.push_back(std::move(path));
}
void ScriptedPrompts::answerInput(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  inputAnswers_.push_back(std::move(text));
}

PromptButton ScriptedPrompts::message(const MessageRequest& request) {
  std::lock_guard lock(mutex_);
  // An unscripted question gets No when that button is offered, even beside Cancel; otherwise it
  // gets Cancel, whether offered or not.
  PromptButton answer = PromptButton::Cancel;
  if (messageAnswers_.empty()) {
    unexpected_.push_back("message: " + request.text);
    for (PromptButton b : request.buttons)
      if (b == PromptButton::No) answer = PromptButton::No;
  } else {
    answer = messageAnswers_.front();
    messageAnswers_.pop_front();
  }
  messages_.push_back({request, answer});
  return answer;
}

std::optional<std::string> ScriptedPrompts::fileName(const FileRequest& request) {
  std::lock_guard lock(mutex_);
  files_.push_back(request);
  if (fileAnswers_.empty()) {
    unexpected_.push_back("file dialog: " + request.filter);
    return std::nullopt;
  }
  // Copied before pop_front destroys the element. A scripted nullopt also returns nothing, but is
  // not listed as unexpected.
  auto answer = fileAnswers_.front();
  fileAnswers_.pop_front();
  return answer;
}

std::optional<std::string> ScriptedPrompts::inputText(const std::string& caption,
                                                      const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  inputCaptions_.push_back(caption);
  if (inputAnswers_.empty()) {
    unexpected_.push_back("input box: " + caption);
    return std::nullopt;
  }
  auto answer = inputAnswers_.front();
  inputAnswers_.pop_front();
  return answer;
}

std::vector<AskedMessage> ScriptedPrompts::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}
std::vector<FileRequest> ScriptedPrompts::files() const {
  std::lock_guard lock(mutex_);
  return files_;
}
std::vector<std::string> ScriptedPrompts::inputCaptions() const {
  std::lock_guard lock(mutex_);
  return inputCaptions_;
}
std::vector<std::string> ScriptedPrompts::unexpected() const {
  std::lock_guard lock(mutex_);
  return unexpected_;
}
// Also true when nothing was scripted, and it ignores unexpected questions, so a test has to check
// unexpected() as well.
bool ScriptedPrompts::allAnswersUsed() const {
  std::lock_guard lock(mutex_);
  return messageAnswers_.empty() && fileAnswers_.empty() && inputAnswers_.empty();
}

}  // namespace tovral::test
