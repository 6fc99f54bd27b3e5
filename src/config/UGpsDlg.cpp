/*
 * Builds the designer form at construction and deletes it at destruction.
 */
#include "config/UGpsDlg.h"

#include "ui_UGpsDlg.h"

namespace tovral {

TGpsDlg::TGpsDlg(QWidget* owner) : QDialog(owner), ui(new Ui::GpsDlg) { ui->setupUi(this); }
TGpsDlg::~TGpsDlg() { delete ui; }

}  // namespace tovral
