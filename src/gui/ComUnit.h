// The Settings dialog: the port and its line settings, and the server
// parameters, kept in Tovral.ini. The dialog reads and writes the file only
// through Settings1Click (runSettingsDialog); a port already open keeps its
// settings until the next OpenPort.
#pragma once

#include <QDialog>

namespace Ui {
class ComDlg;
}

namespace tovral {

class IniFile;

class TComDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TComDlg(QWidget* owner);
  ~TComDlg() override;

  // The item index of ComRs: 0 "Off", 1 to 4 "Com1" to "Com4", -1 nothing
  // chosen. Setting a value above 4 chooses "Com4", below 0 clears the choice.
  int comIndex() const;
  void setComIndex(int index);

  // Settings1Click, step by step: fill the controls from the file, and on OK
  // write them back. storeSettings throws IniWriteError at the first key that
  // cannot be written, leaving the keys after it unwritten.
  void fillFromSettings(const IniFile& ini);
  void storeSettings(IniFile& ini) const;

  Ui::ComDlg* ui;
};

// Settings1Click: creates the dialog with the given owner, fills it from
// Tovral.ini, shows it modally and on OK writes it back. A write that fails is
// shown in the standard error box and stops the writing. Returns true when the
// dialog was closed with OK and every value was stored.
bool runSettingsDialog(QWidget* owner);

}  // namespace tovral
