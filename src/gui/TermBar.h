// The terminal bar under Memo1, shown while the terminal is on: the send line
// (Enter sends, Up and Down walk the commands sent before), its line end and
// "Add checksum", the saved commands (a click or Ctrl+1..Ctrl+9 sends one),
// and the switches of what the memo shows of what arrives. What goes on the
// wire, the history and the saved commands are core/terminal/TermSend.h; the
// choices, the history and the saved commands are kept in Tovral.ini.
#pragma once

#include <QWidget>
#include <string>

#include "core/terminal/TermAnnotate.h"
#include "core/terminal/TermSend.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QShortcut;
class QToolButton;

namespace tovral {

class ActionHost;

class TTermBar : public QWidget {
  Q_OBJECT

 public:
  // host shows what the bar has to say in the memo (a history that cannot
  // be stored); iniPath is Tovral.ini, read now.
  TTermBar(QWidget* parent, ActionHost& host, std::string iniPath);

  QLineEdit* TermLine = nullptr;
  QComboBox* TermLineEnd = nullptr;
  QCheckBox* TermChecksum = nullptr;
  QPushButton* TermSend = nullptr;
  QCheckBox* TermHex = nullptr;
  QCheckBox* TermStamps = nullptr;
  QCheckBox* TermMarks = nullptr;
  QToolButton* TermSaved[SavedCommands::kSlots] = {};
  QToolButton* TermSavedEdit = nullptr;  // its menu sets the saved commands
  QAction* SetSaved[SavedCommands::kSlots] = {};

  // Shown, with its keys, only while the terminal is on.
  void setTerminalOn(bool on);
  ReceivedViewOptions viewOptions() const;
  SendChoices sendChoices() const;
  const TermHistory& history() const { return history_; }
  const SavedCommands& savedCommands() const { return saved_; }

  // Sends the line's text as the choices say; refused texts stay in the line.
  void sendLine();
  void sendSaved(int slot);
  // Asks for the text of a saved command (empty clears it) and keeps it.
  void editSaved(int slot);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // False when refused (the message has said why).
  bool send(const std::string& utf8Text);
  void choicesChanged();
  void showSaved();
  // Stores through call; a failure is said once until a store succeeds again.
  template <class Store>
  void store(Store call);

  ActionHost& host_;
  std::string iniPath_;
  TermHistory history_;
  SavedCommands saved_;
  QShortcut* savedKeys_[SavedCommands::kSlots] = {};
  bool storeFailed_ = false;
};

}  // namespace tovral
