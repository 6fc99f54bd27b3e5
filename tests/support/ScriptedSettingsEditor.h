// The general-settings editor played by script: it records every form it is
// shown, lets the test act while it is "open", applies the scripted change
// and then confirms or cancels, as a user at the dialog would.
#pragma once

#include <functional>
#include <vector>

#include "core/config/GeneralSettingsFlow.h"

namespace tovral::test {

class ScriptedSettingsEditor : public GeneralSettingsEditor {
 public:
  enum class Answer { Confirm, Cancel };

  explicit ScriptedSettingsEditor(Answer answer = Answer::Confirm,
                                  std::function<void(GeneralSettingsForm&)> change = {})
      : answer(answer), change(std::move(change)) {}

  bool edit(GeneralSettingsForm& form) override {
    shown.push_back(form);
    if (whileShown) whileShown();
    if (change) change(form);
    return answer == Answer::Confirm;
  }

  Answer answer;
  std::function<void(GeneralSettingsForm&)> change;
  // Runs while the editor is "open", before the change.
  std::function<void()> whileShown;
  std::vector<GeneralSettingsForm> shown;
};

}  // namespace tovral::test
