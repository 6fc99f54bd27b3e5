// A record editor that plays the user: it records what it was shown (and
// whether the keep-alive ran meanwhile), applies a scripted change and then
// confirms or declines.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "core/records/RecordFlow.h"
#include "support/RecordingHost.h"

namespace tovral::test {

class ScriptedRecordEditor : public RecordEditor {
 public:
  ScriptedRecordEditor(RecordingHost& host, bool confirm,
                       std::function<void(RecordLists&)> change = {})
      : host_(host), confirm_(confirm), change_(std::move(change)) {}

  bool edit(RecordLists& records) override {
    ++timesShown;
    shown = records;
    keepAliveWhileShown = host_.keepAlive;
    if (change_) change_(records);
    return confirm_;
  }

  int timesShown = 0;
  std::optional<RecordLists> shown;
  bool keepAliveWhileShown = false;

 private:
  RecordingHost& host_;
  bool confirm_;
  std::function<void(RecordLists&)> change_;
};

}  // namespace tovral::test
