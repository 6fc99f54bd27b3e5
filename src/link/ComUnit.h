// The Settings dialog: port and line settings, and the server parameters,
// kept in Tovral.ini.
#pragma once

#include <QDialog>

namespace Ui {
class ComDlg;
}

namespace tovral {

class TComDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TComDlg(QWidget* owner);
  ~TComDlg() override;
  Ui::ComDlg* ui;
};

// Settings1Click: fills the dialog from Tovral.ini, shows it, and on OK writes
// it back. Returns true when the dialog was closed with OK.
bool runSettingsDialog(QWidget* owner);

}  // namespace tovral
