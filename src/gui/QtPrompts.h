// The Qt implementation of the prompt seam.
#pragma once

#include "core/action/Prompts.h"

namespace tovral {

class QtPrompts : public Prompts {
 public:
  PromptButton message(const MessageRequest& request) override;
  std::optional<std::string> fileName(const FileRequest& request) override;
  std::optional<std::string> inputText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
};

}  // namespace tovral
