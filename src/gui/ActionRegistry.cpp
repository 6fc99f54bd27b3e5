/*
 * A single table ties the object names of menu items and tool buttons to the window's slots, their
 * tags and two flags. connectAll looks up each name in the window and wires it, and
 * setDeviceGroupEnabled later goes through the same table to switch the device group on or off. No
 * widget pointers are kept: items are found by name on each call, so the names here must match
 * those in the window.
 */
#include "gui/ActionRegistry.h"

#include <QAction>
#include <QToolButton>

#include "gui/UTovral.h"

namespace tovral {

ActionRegistry ActionRegistry::standard() {
  ActionRegistry registry;
  // Named so that the flag columns below can be read: !line and !group stand for false.
  const bool line = true;
  const bool group = true;
  // name, handler, tag, uses the line, in the device group
  const ActionEntry table[] = {
      {"Logdownload1", &TFTovral::Route1Click, 1, line, group},
      {"Log1", &TFTovral::Route1Click, 1, line, group},
      {"ToolButton3", &TFTovral::Datadownload1Click, 0, line, group},
      {"GpsConfig1", &TFTovral::CfgCMNDClick, 0, line, group},
      {"ToolButton11", &TFTovral::CfgCMNDClick, 0, line, group},
      {"GpsConfig2", &TFTovral::CfgCMNDClick, 1, line, group},
      {"CfgrEV1", &TFTovral::CfgCMNDClick, 2, line, group},
      {"CfgCMND", &TFTovral::CfgCMNDClick, 1, line, !group},
      {"CfgEV", &TFTovral::CfgCMNDClick, 2, line, !group},
      {"ToolButton16", &TFTovral::ToolButton16Click, 1, line, group},
      {"Edit2", &TFTovral::Edit1Click, 0, line, group},
      {"Edit1", &TFTovral::Edit1Click, 0, line, !group},
      {"term", &TFTovral::termClick, 0, line, !group},
      {"ToolButton13", &TFTovral::ToolButton13Click, 0, line, !group},
      {"Custom1", &TFTovral::Custom1Click, 0, !line, !group},
      // The Settings button goes with the device actions, so that the port
      // cannot be changed under a running download; the menu item is the
      // terminal's business.
      {"ToolButton2", &TFTovral::Settings1Click, 0, !line, group},
      {"Settings1", &TFTovral::Settings1Click, 0, !line, !group},
      {"Exit1", &TFTovral::ToolButton5Click, 0, !line, !group},
      {"ToolButton5", &TFTovral::ToolButton5Click, 0, !line, !group},
      {"ToolButton7", &TFTovral::ToolButton7Click, 0, !line, !group},
      {"SaveMemoAs1", &TFTovral::SaveMemoAs1Click, 0, !line, !group},
      {"HelpContents1", &TFTovral::HelpContents1Click, 0, !line, !group},
      {"About1", &TFTovral::About1Click, 0, !line, !group},
  };
  for (const ActionEntry& entry : table) registry.add(entry);
  return registry;
}

// Searches the window's children at any depth, actions before buttons; null when neither kind has
// the name.
QObject* ActionRegistry::find(const TFTovral& window, const char* name) {
  const QString objectName = QString::fromLatin1(name);
  if (auto* action = window.findChild<QAction*>(objectName)) return action;
  return window.findChild<QToolButton*>(objectName);
}

// To be called once per window: a second call would connect every item again, and one click would
// then run its slot twice. Names that are not found are skipped.
void ActionRegistry::connectAll(TFTovral& window) const {
  for (const ActionEntry& entry : entries_) {
    QObject* item = find(window, entry.name);
    if (!item) continue;
    // Several items share a slot and differ by this number: CfgCMNDClick is connected to items
    // tagged 0, 1 and 2.
    item->setProperty("Tag", entry.tag);
    const auto start = entry.start;
    if (auto* action = qobject_cast<QAction*>(item))
      QObject::connect(action, &QAction::triggered, &window, start);
    else if (auto* button = qobject_cast<QToolButton*>(item))
      QObject::connect(button, &QToolButton::clicked, &window, start);
  }
}

// Sets the state outright and does not count calls, so one enabling call undoes any number of
// disabling ones. Entries outside the group, such as "term", keep their state.
void ActionRegistry::setDeviceGroupEnabled(const TFTovral& window, bool enabled) const {
  for (const ActionEntry& entry : entries_) {
    if (!entry.inDeviceGroup) continue;
    QObject* item = find(window, entry.name);
    // qobject_cast gives null for a null item, so a name that was not found falls through both
    // branches.
    if (auto* action = qobject_cast<QAction*>(item))
      action->setEnabled(enabled);
    else if (auto* button = qobject_cast<QToolButton*>(item))
      button->setEnabled(enabled);
  }
}

}  // namespace tovral
