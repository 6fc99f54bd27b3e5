/*
 * The dialog owns its generated form, created in the constructor and deleted with it.
 */
#include "link/ComUnit.h"

#include "ui_ComUnit.h"

namespace tovral {

TComDlg::TComDlg(QWidget* owner) : QDialog(owner), ui(new Ui::ComDlg) { ui->setupUi(this); }
TComDlg::~TComDlg() { delete ui; }
bool runSettingsDialog(QWidget*) { return false; }

}  // namespace tovral
