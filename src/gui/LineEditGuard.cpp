#include "gui/LineEditGuard.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>

namespace tovral {

namespace {

constexpr char32_t kBackspace = 8;

bool isControl(char32_t ch) {
  return ch < 0x20 || ch == 0x7F;
}

}  // namespace

LineEditGuard::LineEditGuard(QLineEdit* edit, KeyFilter filter, int maxLength)
    : QObject(edit), edit_(edit), filter_(filter), maxLength_(std::max(0, maxLength)) {
  setObjectName(QStringLiteral("LineEditGuard"));
  edit_->installEventFilter(this);
  edit_->setAcceptDrops(false);
}

LineEditGuard* LineEditGuard::install(QLineEdit* edit, KeyFilter filter, int maxLength) {
  if (LineEditGuard* old = of(edit)) delete old;
  return new LineEditGuard(edit, filter, maxLength);
}

LineEditGuard* LineEditGuard::of(const QLineEdit* edit) {
  return edit ? edit->findChild<LineEditGuard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

char32_t LineEditGuard::typedCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Backspace:
      return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
      return 0;
    default:
      break;
  }
  const auto mods = event.modifiers();
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event.key() >= Qt::Key_A &&
      event.key() <= Qt::Key_Z)
    return static_cast<char32_t>(event.key() - Qt::Key_A + 1);
  const auto chars = event.text().toUcs4();
  return chars.isEmpty() ? 0 : chars.front();
}

// Room left for typed text, the selection being replaced; -1 for no limit.
int LineEditGuard::room() const {
  if (maxLength_ == 0) return -1;
  return std::max(0, maxLength_ - int(edit_->text().size() - edit_->selectedText().size()));
}

// True when the key press is used up here (discarded, or pasted by hand).
bool LineEditGuard::keyPressUsedUp(const QKeyEvent& event) {
  const char32_t ch = typedCharacter(event);
  if (ch == 0 || (isControl(ch) && keyAccepted(filter_, ch))) {
    // Movement and editing commands; a paste by key must keep the rules.
    if (event.matches(QKeySequence::Paste)) {
      paste();
      return true;
    }
    return false;
  }
  if (!keyAccepted(filter_, ch)) return true;
  return room() == 0;
}

// A paste keeps the length limit and, in a filtered field, only what the
// filter accepts; like a one-line edit box it takes the first line only.
void LineEditGuard::paste() {
  if (edit_->isReadOnly() || !edit_->isEnabled()) return;
  QString clip = QGuiApplication::clipboard()->text();
  if (const auto lineEnd = clip.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))); lineEnd >= 0)
    clip.truncate(lineEnd);
  QString accepted;
  for (char32_t ch : clip.toUcs4())
    if (keyAccepted(filter_, ch) && ch != kBackspace) accepted += QString::fromUcs4(&ch, 1);
  if (const int left = room(); left >= 0) accepted.truncate(left);
  if (accepted.isEmpty() && !edit_->hasSelectedText()) return;
  edit_->insert(accepted);
}

void LineEditGuard::showContextMenu(const QPoint& globalPos) {
  QMenu* menu = edit_->createStandardContextMenu();
  // The action wired to QLineEdit::paste is the paste entry: rewire it.
  for (QAction* action : menu->actions()) {
    if (QObject::disconnect(action, SIGNAL(triggered()), edit_, SLOT(paste())) ||
        QObject::disconnect(action, &QAction::triggered, edit_, &QLineEdit::paste))
      connect(action, &QAction::triggered, this, &LineEditGuard::paste);
  }
  menu->exec(globalPos);
  delete menu;
}

bool LineEditGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      return keyPressUsedUp(*static_cast<QKeyEvent*>(event));
    case QEvent::InputMethod: {
      // Composed text obeys the filter and the limit as typed text does.
      const auto chars = static_cast<QInputMethodEvent*>(event)->commitString().toUcs4();
      if (chars.isEmpty()) return false;
      if (const int left = room(); left >= 0 && chars.size() > left) return true;
      for (char32_t ch : chars)
        if (!keyAccepted(filter_, ch) || isControl(ch)) return true;
      return false;
    }
    case QEvent::ContextMenu:
      showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    default:
      return false;
  }
}

}  // namespace tovral
