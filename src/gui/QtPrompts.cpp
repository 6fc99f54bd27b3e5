/*
 * Turns the requests of the prompt seam into modal Qt boxes and brings the answers back in the
 * seam's own types. Each method blocks in a nested event loop until its box is closed, so it must
 * run on the user-interface thread. Request text passes through uiText on its way in; file names
 * come back in the local 8-bit encoding, typed text as Latin-1 bytes. A cancelled file or input
 * box gives nullopt, while a message box answers with a button in any case.
 */
#include "gui/QtPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "gui/DisplayText.h"

namespace tovral {

namespace {

QMessageBox::StandardButton toQt(PromptButton button) {
  switch (button) {
    case PromptButton::Ok:
      return QMessageBox::Ok;
    case PromptButton::Cancel:
      return QMessageBox::Cancel;
    case PromptButton::Yes:
      return QMessageBox::Yes;
    case PromptButton::No:
      return QMessageBox::No;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon toQt(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::None:
      return QMessageBox::NoIcon;
    case PromptIcon::Information:
      return QMessageBox::Information;
    case PromptIcon::Warning:
      return QMessageBox::Warning;
    case PromptIcon::Error:
      return QMessageBox::Critical;
    case PromptIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// "Text files|*.txt|All|*" becomes "Text files (*.txt);;All (*)".
QString toQtFilter(const std::string& filter) {
  const QStringList parts = uiText(filter).split('|');
  QStringList out;
  // Parts are taken in pairs of label and patterns, and a last label without patterns is dropped.
  // In "Logs|*.txt;*.log" the semicolon becomes a space, giving "Logs (*.txt *.log)", since Qt
  // separates patterns by spaces.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return out.join(";;");
}

// The modal widget comes first, so that a prompt raised from an open dialog belongs to that dialog
// and not to the window it blocks. The result is null when no window of the program is active.
QWidget* activeParent() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

}  // namespace

PromptButton QtPrompts::message(const MessageRequest& request) {
  if (request.beep) QApplication::beep();
  QMessageBox box(toQt(request.icon), uiText(request.title), uiText(request.text),
                  QMessageBox::NoButton, activeParent());
  // What Esc or closing the box answers: the last Cancel or No in the list, otherwise the first
  // button. Yes, No, Cancel gives Cancel; Ok alone gives Ok.
  PromptButton escape = request.buttons.empty() ? PromptButton::Ok : request.buttons.front();
  for (PromptButton b : request.buttons) {
    box.addButton(toQt(b));
    if (b == PromptButton::Cancel || b == PromptButton::No) escape = b;
  }
  box.setDefaultButton(toQt(request.defaultButton));
  box.setEscapeButton(toQt(escape));
  if (!request.detail.empty()) box.setInformativeText(uiText(request.detail));
  // A message may quote the device or a file: never taken for markup.
  box.setTextFormat(Qt::PlainText);
  const int result = box.exec();
  for (PromptButton b : request.buttons)
    if (result == toQt(b)) return b;
  // Reached when the request names no buttons: Qt then supplies an OK button of its own, and the
  // answer is Ok.
  return escape;
}

std::optional<std::string> QtPrompts::fileName(const FileRequest& request) {
  QFileDialog dialog(activeParent());
  // A folder request uses only the directory; the filter, suffix, initial name and save choice
  // play no part in it.
  if (request.folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setDirectory(uiText(request.directory.empty() ? "." : request.directory));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toLocal8Bit().toStdString();
  }
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::AnyFile);
  dialog.setNameFilter(toQtFilter(request.filter));
  dialog.setDefaultSuffix(uiText(request.defaultSuffix));
  dialog.setDirectory(uiText(request.directory.empty() ? "." : request.directory));
  // A name with "*" in it, such as "*.txt", is a pattern and not a file to preselect.
  if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos)
    dialog.selectFile(uiText(request.initialName));
  if (!request.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toLocal8Bit().toStdString();
}

std::optional<std::string> QtPrompts::inputText(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial) {
  bool ok = false;
  const QString text = QInputDialog::getText(activeParent(), uiText(caption), uiText(prompt),
                                             QLineEdit::Normal, uiText(initial), &ok);
  // ok tells a cancelled box from an empty text that was confirmed; TTermBar::editSaved relies on
  // this to empty a slot.
  if (!ok) return std::nullopt;
  return textBytes(text);
}

}  // namespace tovral
