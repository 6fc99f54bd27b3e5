// A record editor that plays the user: it records what it was shown, lets the
// test act while it is "open", applies a scripted change and then confirms or
// declines.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "core/records/RecordFlow.h"

namespace tovral::test {

class ScriptedRecordEditor : public RecordEditor {
 public:
  explicit ScriptedRecordEditor(bool confirm, std::function<void(RecordLists&)> change = {})
      : confirm_(confirm), change_(std::move(change)) {}

  bool edit(RecordLists& records) override {
    ++timesShown;
    shown = records;
    if (whileShown) whileShown();
    if (change_) change_(records);
    return confirm_;
  }

  int timesShown = 0;
  std::optional<RecordLists> shown;
  // Runs while the editor is "open", before the change.
  std::function<void()> whileShown;

 private:
  bool confirm_;
  std::function<void(RecordLists&)> change_;
};

}  // namespace tovral::test
