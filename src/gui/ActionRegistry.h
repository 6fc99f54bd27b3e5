// The window's one list of what can be started from it: each menu item and
// tool button by its component name, the handler it starts with its Tag, and
// whether it belongs to the device actions that are switched off as a group
// while a worker holds the line. The window connects, tags and enables its
// items from this list alone.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

namespace tovral {

class TFTovral;

struct ActionEntry {
  const char* name;           // the component's object name
  void (TFTovral::*start)();  // the handler it starts
  int tag = 0;                // the Tag the handler reads
  bool usesLine = false;      // starts something that takes the serial line
  // Switched off with the device actions while a worker holds the line.
  bool inDeviceGroup = false;
};

class ActionRegistry {
 public:
  // The window's own items.
  static ActionRegistry standard();

  void add(const ActionEntry& entry) { entries_.push_back(entry); }
  const std::vector<ActionEntry>& entries() const { return entries_; }

  // Tags each item found under window and connects its trigger (an action's
  // triggered, a button's clicked) to the entry's handler.
  void connectAll(TFTovral& window) const;
  // Enables or disables the device group as one.
  void setDeviceGroupEnabled(const TFTovral& window, bool enabled) const;

  // The item of that name under window: a QAction or a QToolButton.
  static QObject* find(const TFTovral& window, const char* name);

 private:
  std::vector<ActionEntry> entries_;
};

}  // namespace tovral
