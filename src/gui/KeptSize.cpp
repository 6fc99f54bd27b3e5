/*
 * Gives a dialog a helper object that lives as long as the dialog does. While being built, the
 * helper turns the dialog's present size into its minimum, lifts its maximum and applies the size
 * read from the settings file. After that it only watches for the hide event, and then writes the
 * size back if it differs from opened_.
 */
#include "gui/KeptSize.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <exception>
#include <string>

#include "core/action/Prompts.h"
#include "core/files/IniFile.h"
#include "core/files/InstalledFiles.h"
#include "core/files/WindowSizes.h"
#include "gui/UTovral.h"

namespace tovral {

namespace {

WindowSize windowSize(const QSize& size) {
  return {size.width(), size.height()};
}

QSize qtSize(const WindowSize& size) {
  return {size.width, size.height};
}

class SizeKeeper : public QObject {
 public:
  SizeKeeper(QWidget* dialog, const char* key) : QObject(dialog), dialog_(dialog), key_(key) {
    const QSize minimum = dialog->size();
    dialog->setMinimumSize(minimum);
    // A dialog of fixed size has a maximum equal to its minimum, which would hold it at that size.
    dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize shown = minimum;
    if (const auto kept = readWindowSize(IniFile(kSettingsFile), key_)) {
      QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
      // With no screen to measure, the kept size stands in for the room, so the room sets no
      // tighter limit than that size itself.
      const QSize room =
          screen ? screen->availableGeometry().size() : QSize(kept->width, kept->height);
      shown = qtSize(clampWindowSize(*kept, windowSize(minimum), windowSize(room)));
    }
    dialog->resize(shown);
    opened_ = shown;
    dialog->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Hide) keep();
    return QObject::eventFilter(watched, event);
  }

 private:
  // A dialog left as it opened leaves the file alone: no Tovral.ini is
  // written for a dialog that was only looked at.
  void keep() {
    const QSize size = dialog_->size();
    if (size == opened_) return;
    // An exception must not leave an event filter, as Qt does not support throwing through its
    // event delivery.
    try {
      storeWindowSize(kSettingsFile, key_, windowSize(size));
      // Moved on only after a successful write: a failed one is tried again at the next hide, and
      // hiding twice at one size writes once.
      opened_ = size;
    } catch (const std::exception& error) {
      // Worth a line, not a box in the user's way as the dialog closes.
      const std::string line = std::string(error.what()) + ": the size of the window is not kept";
      if (FTovral)
        FTovral->addMemoLine(line);
      else
        showStandardError(line);
    }
  }

  QWidget* dialog_;
  std::string key_;
  QSize opened_;
};

}  // namespace

void keepDialogSize(QWidget* dialog, const char* key) {
  // The dialog is the parent and deletes the keeper, so no pointer is held here.
  new SizeKeeper(dialog, key);
}

}  // namespace tovral
