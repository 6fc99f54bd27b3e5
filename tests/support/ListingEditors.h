// Scripted editors that do what a device dialog does before its "Save?":
// they are told which bytes the read got and list what their OK will change,
// by each action's own rules (settingsChanges, tableChanges, recordChanges).
// Tests compare those lists, as texts, with what went to the device.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/action/ChangeList.h"
#include "core/config/GeneralSettingsCaptions.h"
#include "core/config/SettingsChanges.h"
#include "core/config/TableChanges.h"
#include "core/files/IniFile.h"
#include "core/records/RecordChanges.h"
#include "support/ScriptedRecordEditor.h"
#include "support/ScriptedSettingsEditor.h"
#include "support/ScriptedTableEditor.h"

namespace tovral::test {

// "APN: "internet" -> "web"", one a change, in the list's order.
inline std::vector<std::string> changeTexts(const std::vector<Change>& changes) {
  std::vector<std::string> texts;
  for (const Change& c : changes) texts.push_back(changeText(c));
  return texts;
}

class ListingSettingsEditor : public ScriptedSettingsEditor {
 public:
  // captions: the Vyxstr.ini the dialog takes its field captions from.
  ListingSettingsEditor(std::string captions, std::function<void(GeneralSettingsForm&)> change)
      : ScriptedSettingsEditor(Answer::Confirm, std::move(change)),
        captions_(std::move(captions)) {}

  void readWas(const MemoryBytes& read) override { readBytes = read; }
  bool edit(GeneralSettingsForm& form) override {
    const GeneralSettingsForm asRead = form;
    const bool confirmed = ScriptedSettingsEditor::edit(form);
    changes = settingsChanges(settingFields(IniFile(captions_)), asRead, form, readBytes);
    return confirmed;
  }

  MemoryBytes readBytes;
  std::vector<Change> changes;

 private:
  std::string captions_;
};

class ListingTableEditor : public ScriptedTableEditor {
 public:
  explicit ListingTableEditor(std::function<void(TableRows&)> change)
      : ScriptedTableEditor(true, std::move(change)) {}

  void readWas(const MemoryBytes& read) override { readBytes = read; }
  bool edit(TableRows& rows) override {
    const TableRows asRead = rows;
    const bool confirmed = ScriptedTableEditor::edit(rows);
    changes = tableChanges(asRead, rows, readBytes);
    return confirmed;
  }

  MemoryBytes readBytes;
  std::vector<Change> changes;
};

class ListingRecordEditor : public ScriptedRecordEditor {
 public:
  explicit ListingRecordEditor(std::function<void(RecordLists&)> change)
      : ScriptedRecordEditor(true, std::move(change)) {}

  void readWas(const MemoryBytes& read) override { readBytes = read; }
  bool edit(RecordLists& records) override {
    const RecordLists asRead = records;
    const bool confirmed = ScriptedRecordEditor::edit(records);
    changes = recordChanges(asRead, records, readBytes);
    return confirmed;
  }

  MemoryBytes readBytes;
  std::vector<Change> changes;
};

}  // namespace tovral::test
