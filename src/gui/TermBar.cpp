/*
 * Builds the terminal's command bar, restores its choices, history and saved commands from the
 * settings file, and sends what the user enters. The command line, the saved buttons and the
 * Ctrl+digit shortcuts all meet in send(), which prepares the bytes under the current line end and
 * checksum choices and hands them to the terminal. Only the command line feeds the history, which
 * the event filter walks with Up and Down. A changed choice takes effect at once and is then
 * written to the file, so a failed write does not stop the terminal.
 */
#include "gui/TermBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/action/ActionHost.h"
#include "core/action/Prompts.h"
#include "core/files/IniFile.h"
#include "gui/ActionIcons.h"
#include "gui/DisplayText.h"
#include "gui/TermThread.h"

namespace tovral {

namespace {

QString fromLatin1(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace

TTermBar::TTermBar(QWidget* parent, ActionHost& host, std::string iniPath)
    : QWidget(parent), host_(host), iniPath_(std::move(iniPath)) {
  setObjectName("TermBar");
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(2, 2, 2, 2);
  rows->setSpacing(2);
  auto* sendRow = new QHBoxLayout;
  auto* viewRow = new QHBoxLayout;
  rows->addLayout(sendRow);
  rows->addLayout(viewRow);

  TermLine = new QLineEdit(this);
  TermLine->setObjectName("TermLine");
  TermLine->setPlaceholderText("Command to send (Latin-1, at most 255 characters)");
  TermLine->setToolTip(
      "Enter sends the text as Latin-1 bytes, with the line end chosen beside it; Up and Down "
      "bring back the commands sent before.");
  // The filter sees Up and Down before the line edit does; eventFilter() uses them for the
  // history.
  TermLine->installEventFilter(this);
  TermLineEnd = new QComboBox(this);
  TermLineEnd->setObjectName("TermLineEnd");
  TermLineEnd->setToolTip("What follows each command sent");
  // The enum value travels as item data, so that restoring and reading the choice depend neither
  // on the order of the items nor on their text.
  for (LineEnd end : {LineEnd::None, LineEnd::CR, LineEnd::LF, LineEnd::CRLF})
    TermLineEnd->addItem(QString::fromLatin1(lineEndName(end)), static_cast<int>(end));
  TermChecksum = new QCheckBox("Add checksum", this);
  TermChecksum->setObjectName("TermChecksum");
  TermChecksum->setToolTip(
      "A command that starts with $ and has no * goes out as a sentence: * and its checksum "
      "are added before the line end.");
  TermSend = new QPushButton("Send", this);
  TermSend->setObjectName("TermSend");
  sendRow->addWidget(TermLine, 1);
  sendRow->addWidget(TermLineEnd);
  sendRow->addWidget(TermChecksum);
  sendRow->addWidget(TermSend);

  TermHex = new QCheckBox("Hex view", this);
  TermHex->setObjectName("TermHex");
  TermHex->setToolTip("Show each byte received as two hexadecimal digits");
  TermStamps = new QCheckBox("Time stamps", this);
  TermStamps->setObjectName("TermStamps");
  TermStamps->setToolTip("Begin each received line with its time of arrival");
  TermMarks = new QCheckBox("Mark wrong checksums", this);
  TermMarks->setObjectName("TermMarks");
  TermMarks->setToolTip("Mark each received sentence whose checksum fails");
  viewRow->addWidget(TermHex);
  viewRow->addWidget(TermStamps);
  viewRow->addWidget(TermMarks);
  viewRow->addSpacing(8);

  // The pictures of the Command button and of Edit, as every tool button has one.
  const QIcon command = actionIcon({"go-next", "mail-send"}, QStyle::SP_CommandLink);
  const QIcon edit =
      actionIcon({"accessories-text-editor", "document-edit"}, QStyle::SP_FileDialogContentsView);
  auto* savedMenu = new QMenu(this);
  savedMenu->setObjectName("TermSavedMenu");
  // Slots count from 1, as on the keys and labels, while the arrays count from 0. Each lambda
  // captures slot by value, because the loop variable is gone by the time a signal arrives.
  for (int slot = 1; slot <= SavedCommands::kSlots; ++slot) {
    QToolButton* button = new QToolButton(this);
    button->setObjectName(QString("TermSaved%1").arg(slot));
    button->setIcon(command);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // With this policy a right click emits customContextMenuRequested instead of opening a menu,
    // and that signal opens the slot's editor.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QToolButton::clicked, this, [this, slot] { sendSaved(slot); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, slot] { editSaved(slot); });
    viewRow->addWidget(button);
    TermSaved[slot - 1] = button;

    QAction* set = savedMenu->addAction(QString("Saved command %1...").arg(slot));
    set->setObjectName(QString("SetSaved%1").arg(slot));
    connect(set, &QAction::triggered, this, [this, slot] { editSaved(slot); });
    SetSaved[slot - 1] = set;

    // The digit key codes are consecutive, so slot 3 gives Key_0 + 3, which is Key_3, and the
    // shortcut is Ctrl+3. This holds only for slots 1 to 9.
    auto* key = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + slot)), this,
                              [this, slot] { sendSaved(slot); });
    // The shortcut works wherever the focus is in the window, not just inside the bar; it stays
    // disabled until setTerminalOn() enables it.
    key->setContext(Qt::WindowShortcut);
    key->setEnabled(false);
    savedKeys_[slot - 1] = key;
  }
  TermSavedEdit = new QToolButton(this);
  TermSavedEdit->setObjectName("TermSavedEdit");
  TermSavedEdit->setText("Saved");
  TermSavedEdit->setIcon(edit);
  TermSavedEdit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  TermSavedEdit->setAutoRaise(true);
  TermSavedEdit->setToolTip("Set the saved commands that Ctrl+1 to Ctrl+9 send");
  TermSavedEdit->setMenu(savedMenu);
  TermSavedEdit->setPopupMode(QToolButton::InstantPopup);
  viewRow->addWidget(TermSavedEdit);
  viewRow->addStretch(1);

  // What Tovral.ini holds; a file that cannot be read leaves the defaults.
  const IniFile ini(iniPath_);
  const TerminalChoices choices = loadTerminalChoices(ini);
  history_.load(ini);
  saved_.load(ini);
  TermLineEnd->setCurrentIndex(TermLineEnd->findData(static_cast<int>(choices.send.lineEnd)));
  TermChecksum->setChecked(choices.send.addChecksum);
  TermHex->setChecked(choices.hexView);
  TermStamps->setChecked(choices.timeStamps);
  TermMarks->setChecked(choices.markChecksums);
  showSaved();

  // Connected after the stored choices are set: otherwise restoring them would run
  // choicesChanged() and write the file while the bar is still half restored.
  connect(TermLine, &QLineEdit::returnPressed, this, &TTermBar::sendLine);
  connect(TermSend, &QPushButton::clicked, this, &TTermBar::sendLine);
  connect(TermLineEnd, &QComboBox::currentIndexChanged, this, &TTermBar::choicesChanged);
  for (QCheckBox* box : {TermChecksum, TermHex, TermStamps, TermMarks})
    connect(box, &QCheckBox::toggled, this, &TTermBar::choicesChanged);
  // textEdited comes only from the user's typing, not from setText, so a command recalled by Up or
  // Down does not end the walk that brought it.
  connect(TermLine, &QLineEdit::textEdited, this, [this] { history_.resetWalk(); });
}

// Visibility and shortcuts change together, so that Ctrl+1 to Ctrl+9 do not act for a bar that is
// turned off. The focus moves only when the bar is turned on.
void TTermBar::setTerminalOn(bool on) {
  setVisible(on);
  for (QShortcut* key : savedKeys_) key->setEnabled(on);
  if (on) TermLine->setFocus();
}

ReceivedViewOptions TTermBar::viewOptions() const {
  // Filled by position: the order must stay that of the fields, which is hex view, time stamps,
  // checksum marks.
  return {TermHex->isChecked(), TermStamps->isChecked(), TermMarks->isChecked()};
}

SendChoices TTermBar::sendChoices() const {
  return {static_cast<LineEnd>(TermLineEnd->currentData().toInt()), TermChecksum->isChecked()};
}

// Runs a call that writes the settings file and turns an IniWriteError into one memo line. A
// success clears storeFailed_, so of the results fail, fail, success, fail the first and the last
// are reported. Other exceptions pass through.
template <class Store>
void TTermBar::store(Store call) {
  try {
    call();
    storeFailed_ = false;
  } catch (const IniWriteError& error) {
    // Said once, not at every command sent; the terminal goes on.
    if (!storeFailed_)
      host_.addMemoLine(std::string(error.what()) +
                        "; the terminal's choices and "
                        "commands are kept until it is closed.");
    storeFailed_ = true;
  }
}

// Takes UTF-8 and returns whether the text was accepted, which sendLine() needs to know before it
// clears the field. False means that there is no terminal thread or that the text could not be
// prepared, in which case the user has been told why. Text that yields no bytes is accepted
// without sending anything.
bool TTermBar::send(const std::string& utf8Text) {
  if (!TermThread) return false;
  const PreparedSend prepared = prepareSend(utf8Text, sendChoices());
  if (!prepared.problem.empty()) {
    MessageRequest request;
    request.icon = PromptIcon::Warning;
    request.title = applicationTitle();
    request.text = prepared.problem;
    prompts().message(request);
    return false;
  }
  if (!prepared.bytes.empty()) sendTerminalCommand(prepared.bytes);
  return true;
}

void TTermBar::sendLine() {
  const std::string text = utf8(TermLine->text());
  // Refused text stays in the field, to be corrected or sent later.
  if (!send(text)) return;
  TermLine->clear();
  if (const auto bytes = latin1FromUtf8(text); bytes && !bytes->empty()) {
    // The history gets the command as typed, without the line end or checksum that send() may have
    // added, so a recalled command goes out under the choices of that moment.
    history_.add(*bytes);
    store([&] { history_.save(iniPath_); });
  }
  // Needed here because clearing the field from code emits no textEdited, the other place where a
  // walk is ended.
  history_.resetWalk();
}

void TTermBar::sendSaved(int slot) {
  const std::string& text = saved_.at(slot);
  // The shortcuts are enabled for empty slots too, so the check belongs here. The command line and
  // the history are left as they are.
  if (!text.empty()) send(utf8FromLatin1(text));
}

void TTermBar::editSaved(int slot) {
  const auto text =
      prompts().inputText("Saved command " + std::to_string(slot), "Command (empty for none)",
                          utf8FromLatin1(saved_.at(slot)));
  // Cancel leaves the slot as it was, while an empty text that was confirmed goes on and is set.
  if (!text) return;
  saved_.set(slot, *text);
  // Shown before the write, so that the new command can be used even if the file cannot be
  // written.
  showSaved();
  try {
    saved_.save(iniPath_);
  } catch (const IniWriteError& error) {
    // Reported at each failure, unlike in store(), since the user has just asked for this one
    // change.
    showStandardError(error.what());
  }
}

// Brings buttons, tool tips and menu items in line with saved_; to be called after each change of
// it.
void TTermBar::showSaved() {
  for (int slot = 1; slot <= SavedCommands::kSlots; ++slot) {
    QToolButton* button = TermSaved[slot - 1];
    const QString text = fieldText(saved_.at(slot));
    // Up to 12 characters are shown whole; 13 or more become the first 11 and an ellipsis, and the
    // tool tip holds the full text.
    button->setText(
        QString("%1 %2").arg(slot).arg(text.size() > 12 ? text.left(11) + QChar(0x2026) : text));
    // The command is filled in last, so that a "%1" inside it is not taken for a place marker.
    button->setToolTip(
        QString("Ctrl+%1 sends %2; the right button changes it").arg(slot).arg(text));
    // An empty slot has no button to click, so it is filled through its item in the menu of
    // TermSavedEdit, which stays there as "(none)".
    button->setVisible(!text.isEmpty());
    SetSaved[slot - 1]->setText(
        QString("&%1 %2...").arg(slot).arg(text.isEmpty() ? QString("(none)") : text));
  }
}

void TTermBar::choicesChanged() {
  TerminalChoices choices;
  choices.send = sendChoices();
  const ReceivedViewOptions view = viewOptions();
  choices.hexView = view.hexView;
  choices.timeStamps = view.timeStamps;
  choices.markChecksums = view.markChecksums;
  // The view changes before the choices are stored, so it follows the boxes even when the write
  // fails.
  setTerminalViewOptions(view);
  store([&] { saveTerminalChoices(iniPath_, choices); });
}

bool TTermBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TermLine && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      // The draft is kept as typed (UTF-8); the commands are the bytes sent.
      const auto text =
          key == Qt::Key_Up ? history_.older(utf8(TermLine->text())) : history_.newer();
      // walking() tells which encoding came back: during a walk the text is a sent command in
      // Latin-1, after it the user's own draft in UTF-8. An "é" is the one byte E9 in the first
      // and C3 A9 in the second, so the wrong decoder would garble it.
      if (text)
        TermLine->setText(history_.walking() ? fromLatin1(*text) : QString::fromUtf8(*text));
      // The key is used up even when the history has nothing further to give, and the field then
      // keeps its text.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tovral
