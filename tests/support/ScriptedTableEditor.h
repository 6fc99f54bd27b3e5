// A table editor answered by script: it records the rows it was shown, lets
// the test act while it is "open", applies the test's change to their values
// and confirms or cancels as told.
#pragma once

#include <functional>
#include <vector>

#include "core/config/TableConfigFlow.h"

namespace tovral::test {

class ScriptedTableEditor : public TableEditor {
 public:
  explicit ScriptedTableEditor(bool confirm = true, std::function<void(TableRows&)> change = {})
      : confirm_(confirm), change_(std::move(change)) {}

  bool edit(TableRows& rows) override {
    shown.push_back(rows);
    if (whileShown) whileShown();
    if (change_) change_(rows);
    return confirm_;
  }

  // Every set of rows the editor was given, as given.
  std::vector<TableRows> shown;
  // Runs while the editor is "open", before the change.
  std::function<void()> whileShown;

 private:
  bool confirm_;
  std::function<void(TableRows&)> change_;
};

}  // namespace tovral::test
