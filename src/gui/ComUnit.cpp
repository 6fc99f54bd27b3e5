#include "gui/ComUnit.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <exception>

#include "core/link/IniFile.h"
#include "core/link/OpenPort.h"
#include "core/link/Prompts.h"
#include "gui/DisplayText.h"
#include "gui/LineEditGuard.h"
#include "gui/LocalizeForm.h"
#include "ui_ComUnit.h"

namespace tovral {

namespace {

// An item index as a list box takes it: outside the list nothing is chosen.
void setItemIndex(QComboBox* box, long long index) {
  box->setCurrentIndex(index >= 0 && index < box->count() ? static_cast<int>(index) : -1);
}

// The item the box shows; text typed into it that names no item chooses none.
int itemIndex(const QComboBox* box) {
  return box->findText(box->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

}  // namespace

TComDlg::TComDlg(QWidget* owner) : QDialog(owner), ui(new Ui::ComDlg) {
  ui->setupUi(this);
  const QList<QAbstractButton*> items{ui->ComRsOff, ui->ComRsCom1, ui->ComRsCom2, ui->ComRsCom3,
                                      ui->ComRsCom4};
  for (int i = 0; i < items.size(); ++i) ui->ComRsItems->setId(items[i], i);
  // Edit2KeyPress: the port and the update delay take digits and nothing else.
  LineEditGuard::install(ui->Edit2, KeyFilter::DigitsWithoutBackspace);
  LineEditGuard::install(ui->Edit3, KeyFilter::DigitsWithoutBackspace);
  LocalizeForm(this);

  // A fixed dialog border, at least the design's size, in the middle of the screen.
  resize(size().expandedTo(minimumSizeHint()));
  setFixedSize(size());
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) move(screen->availableGeometry().center() - rect().center());
}

TComDlg::~TComDlg() {
  delete ui;
}

int TComDlg::comIndex() const {
  return ui->ComRsItems->checkedId();
}

void TComDlg::setComIndex(int index) {
  const int last = static_cast<int>(ui->ComRsItems->buttons().size()) - 1;
  if (index < 0) {
    // An exclusive group keeps one button checked; let go of it for a moment.
    ui->ComRsItems->setExclusive(false);
    for (QAbstractButton* button : ui->ComRsItems->buttons()) button->setChecked(false);
    ui->ComRsItems->setExclusive(true);
    return;
  }
  ui->ComRsItems->button(index > last ? last : index)->setChecked(true);
}

void TComDlg::fillFromSettings(const IniFile& ini) {
  setComIndex(ini.readInteger("Port", "Com", 0));
  const QString baudRate = QString::number(ini.readInteger("Port", "BaudRate", 9600));
  ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findText(baudRate));
  ui->ComboBox1->setEditText(baudRate);
  setItemIndex(ui->ComboBox2, static_cast<long long>(ini.readInteger("Port", "DataBits", 8)) - 4);
  setItemIndex(ui->ComboBox3, ini.readInteger("Port", "Parity", 0));
  setItemIndex(ui->ComboBox4, ini.readInteger("Port", "StopBits", 0));
  ui->ComboBox5->setCurrentIndex(0);
  ui->EChanel->setText(QString::number(ini.readInteger("Tsc", "Chanel", 1)));
  ui->Edit1->setText(fieldText(ini.readString("Tsc", "CName", "")));
  ui->Edit2->setText(fieldText(ini.readString("Tsc", "Port", "900")));
  ui->Edit3->setText(fieldText(ini.readString("Tsc", "Delay", "0")));
  ui->EIgnBadM->setChecked(ini.readInteger("Tsc", "IgnBadM", 1) != 0);
}

void TComDlg::storeSettings(IniFile& ini) const {
  ini.writeInteger("Port", "Com", comIndex());
  ini.writeString("Port", "BaudRate", textBytes(ui->ComboBox1->currentText()));
  ini.writeInteger("Port", "DataBits", itemIndex(ui->ComboBox2) + 4);
  ini.writeInteger("Port", "Parity", itemIndex(ui->ComboBox3));
  ini.writeInteger("Port", "StopBits", itemIndex(ui->ComboBox4));
  ini.writeString("Tsc", "CName", textBytes(ui->Edit1->text()));
  ini.writeString("Tsc", "Port", textBytes(ui->Edit2->text()));
  ini.writeString("Tsc", "Delay", textBytes(ui->Edit3->text()));
  ini.writeInteger("Tsc", "IgnBadM", ui->EIgnBadM->isChecked() ? 1 : 0);
  ini.writeString("Tsc", "Chanel", textBytes(ui->EChanel->text()));
}

bool runSettingsDialog(QWidget* owner) {
  IniFile ini(kSettingsFile);
  TComDlg dialog(owner);
  dialog.fillFromSettings(ini);
  if (dialog.exec() != QDialog::Accepted) return false;
  try {
    dialog.storeSettings(ini);
  } catch (const std::exception& error) {
    showStandardError(error.what());
    return false;
  }
  return true;
}

}  // namespace tovral
