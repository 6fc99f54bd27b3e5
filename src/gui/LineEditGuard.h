// Keeps what the user puts into a line edit within a key filter (the core's
// keyAccepted) and a length limit: typed characters, composed input, pastes by
// key and from the context menu. Drops are refused, since they would pass by
// both. Text the program sets is neither filtered nor cut.
#pragma once

#include <QObject>

#include "core/config/KeyFilter.h"

class QKeyEvent;
class QLineEdit;
class QPoint;

namespace tovral {

class LineEditGuard : public QObject {
  Q_OBJECT
 public:
  // Guards edit for as long as it lives; maxLength 0 sets no limit.
  static LineEditGuard* install(QLineEdit* edit, KeyFilter filter, int maxLength = 0);
  // The guard of an edit, or null.
  static LineEditGuard* of(const QLineEdit* edit);

  KeyFilter filter() const { return filter_; }
  int maxLength() const { return maxLength_; }

  // The character a key press types, as a keystroke filter sees it: 8 for
  // Backspace, the control character of Ctrl+letter, 0 for keys that type
  // nothing (movement, Delete) and for the keys a dialog acts on (Tab, Enter,
  // Esc).
  static char32_t typedCharacter(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LineEditGuard(QLineEdit* edit, KeyFilter filter, int maxLength);
  bool keyPressUsedUp(const QKeyEvent& event);
  void paste();
  void showContextMenu(const QPoint& globalPos);
  int room() const;

  QLineEdit* edit_;
  KeyFilter filter_;
  int maxLength_;
};

}  // namespace tovral
