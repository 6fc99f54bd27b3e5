/*
 * Shows the port, server and log settings in a dialog and writes them back once OK is accepted.
 * runSettingsDialog drives it: fillFromSettings loads the controls, accept checks the device
 * paths, and storeSettings writes the values. Filling must come before storing, because
 * storeSettings compares several fields with what was loaded and hands the loaded value back where
 * nothing was edited. One DevicePath field serves four Coms: shownCom_ says whose path it holds,
 * and showDeviceOf swaps the text when the choice changes.
 */
#include "gui/ComUnit.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <exception>
#include <optional>

#include "core/action/OpenPort.h"
#include "core/action/Prompts.h"
#include "core/action/SessionLog.h"
#include "core/action/WriteChoices.h"
#include "core/files/IniFile.h"
#include "core/files/IniStore.h"
#include "core/logdl/LogDownload.h"
#include "core/serial/DevicePath.h"
#include "gui/ActionIcons.h"
#include "gui/DisplayText.h"
#include "gui/KeptSize.h"
#include "gui/LineEditGuard.h"
#include "gui/LocalizeForm.h"
#include "ui_ComUnit.h"

namespace tovral {

namespace {

// An item index as a list box takes it: outside the list nothing is chosen.
void setItemIndex(QComboBox* box, long long index) {
  // The range is checked on the wide value before it is narrowed, so a huge number from the file
  // cannot wrap round into a valid index.
  box->setCurrentIndex(index >= 0 && index < box->count() ? static_cast<int>(index) : -1);
}

// The item the box shows; text typed into it that names no item chooses none.
int itemIndex(const QComboBox* box) {
  // findText gives -1 when nothing matches, the same value setItemIndex uses for no choice.
  return box->findText(box->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

}  // namespace

TComDlg::TComDlg(QWidget* owner) : QDialog(owner), ui(new Ui::ComDlg) {
  ui->setupUi(this);
  const QList<QAbstractButton*> items{ui->ComRsOff, ui->ComRsCom1, ui->ComRsCom2, ui->ComRsCom3,
                                      ui->ComRsCom4};
  // The ids follow the list order, so checkedId is the Com number itself: 0 for ComRsOff, 3 for
  // ComRsCom3.
  for (int i = 0; i < items.size(); ++i) ui->ComRsItems->setId(items[i], i);
  // Edit2KeyPress: the port and the update delay take digits and nothing else.
  LineEditGuard::install(ui->Edit2, KeyFilter::DigitsWithoutBackspace);
  LineEditGuard::install(ui->Edit3, KeyFilter::DigitsWithoutBackspace);

  // The device path beside the Com choice: what each Com stands for.
  for (int com = 1; com <= 4; ++com) {
    // Com1 starts as /dev/ttyS0 and Com4 as /dev/ttyS3. fillFromSettings uses these as the
    // fallback for a Com that has no key in the file.
    storedPaths_[com] = "/dev/ttyS" + std::to_string(com - 1);
    shownPaths_[com] = QFile::decodeName(QByteArray::fromStdString(storedPaths_[com]));
  }
  ui->RefreshDevices->setIcon(actionIcon({"view-refresh"}, QStyle::SP_BrowserReload));
  // Changing the choice signals twice, for the button let go and for the one checked. Only the
  // checked one matters here, as showDeviceOf finds the previous Com in shownCom_.
  connect(ui->ComRsItems, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) showDeviceOf(id);
  });
  connect(ui->RefreshDevices, &QToolButton::clicked, this, &TComDlg::RefreshDevicesClick);
  connect(ui->BrowseLogFolder, &QToolButton::clicked, this, &TComDlg::BrowseLogFolderClick);
  connect(ui->DevicePath, &QComboBox::editTextChanged, this, [this] { updateDeviceInfo(); });
  RefreshDevicesClick();
  showDeviceOf(comIndex());
  LocalizeForm(this);

  // At least the design's size, or what it last was, in the middle of the screen.
  resize(size().expandedTo(minimumSizeHint()));
  keepDialogSize(this, "Settings");
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) move(screen->availableGeometry().center() - rect().center());
}

TComDlg::~TComDlg() {
  delete ui;
}

// Gives -1 when no button is checked, which is the state setComIndex leaves after a negative
// index.
int TComDlg::comIndex() const {
  return ui->ComRsItems->checkedId();
}

void TComDlg::setComIndex(int index) {
  const int last = static_cast<int>(ui->ComRsItems->buttons().size()) - 1;
  if (index < 0) {
    // An exclusive group keeps one button checked; let go of it for a moment.
    ui->ComRsItems->setExclusive(false);
    // Unchecking signals only with checked false, so showDeviceOf does not run from here; the
    // caller has to bring the path field up to date.
    for (QAbstractButton* button : ui->ComRsItems->buttons()) button->setChecked(false);
    ui->ComRsItems->setExclusive(true);
    return;
  }
  ui->ComRsItems->button(index > last ? last : index)->setChecked(true);
}

void TComDlg::fillFromSettings(const IniFile& ini) {
  for (int com = 1; com <= 4; ++com) {
    storedPaths_[com] = ini.readString("Devices", comPortName(com), storedPaths_[com]);
    shownPaths_[com] = QFile::decodeName(QByteArray::fromStdString(storedPaths_[com]));
  }
  // Without this, the next showDeviceOf would save the field's old text over the path just loaded
  // for that Com.
  shownCom_ = -1;  // what the field showed belongs to no Com any more
  setComIndex(ini.readInteger("Port", "Com", 0));
  // Called directly because setComIndex signals nothing when the button was already checked or
  // when the choice is cleared. After a real change it is a harmless repeat: it saves and shows
  // the same text.
  showDeviceOf(comIndex());
  const QString baudRate = QString::number(ini.readInteger("Port", "BaudRate", 9600));
  ui->ComboBox1->setCurrentIndex(ui->ComboBox1->findText(baudRate));
  // Set after the index, since choosing an item replaces the text. In an editable box a rate
  // missing from the list still shows this way, and storeSettings takes the text, not the index.
  ui->ComboBox1->setEditText(baudRate);
  // The first item stands for 4 data bits, so 8 selects index 4, and 3 gives -1, nothing chosen.
  // Widening before the subtraction keeps an extreme value from overflowing.
  setItemIndex(ui->ComboBox2, static_cast<long long>(ini.readInteger("Port", "DataBits", 8)) - 4);
  setItemIndex(ui->ComboBox3, ini.readInteger("Port", "Parity", 0));
  setItemIndex(ui->ComboBox4, ini.readInteger("Port", "StopBits", 0));
  ui->ComboBox5->setCurrentIndex(0);
  ui->EChanel->setText(QString::number(ini.readInteger("Tsc", "Chanel", 1)));
  serverTexts_ = {ini.readString("Tsc", "CName", ""), ini.readString("Tsc", "Port", "900"),
                  ini.readString("Tsc", "Delay", "0")};
  ui->Edit1->setText(fieldText(serverTexts_[0]));
  ui->Edit2->setText(fieldText(serverTexts_[1]));
  ui->Edit3->setText(fieldText(serverTexts_[2]));
  ui->EIgnBadM->setChecked(ini.readInteger("Tsc", "IgnBadM", 1) != 0);
  ui->ECheckLog->setChecked(checkLogBeforeErase(ini.path()));
  const WriteChoices choices = readWriteChoices(ini);
  ui->EChangedOnly->setChecked(choices.changedOnly);
  ui->EVerify->setChecked(choices.verify);
  const SessionLogSettings log = readSessionLogSettings(ini);
  ui->ESessionLog->setChecked(log.keep);
  logFolder_ = log.folder;
  ui->ELogFolder->setText(QFile::decodeName(QByteArray::fromStdString(logFolder_)));
  logMaxBytes_ = log.maxBytes;
  constexpr std::uint64_t mb = 1024 * 1024;
  // Rounds to the nearest MB within the box's range: 1572864 bytes (1.5 MB) shows as 2, and 100
  // bytes rounds to 0 and shows as 1. The shown figure is remembered so that storeSettings can
  // tell whether it was edited.
  shownLogMaxMB_ = static_cast<int>(
      std::clamp<std::uint64_t>((log.maxBytes + mb / 2) / mb, 1, ui->ELogMaxMB->maximum()));
  ui->ELogMaxMB->setValue(shownLogMaxMB_);
}

void TComDlg::storeSettings(IniFile& ini) const {
  ini.writeInteger("Port", "Com", comIndex());
  ini.writeString("Port", "BaudRate", textBytes(ui->ComboBox1->currentText()));
  // With nothing chosen this writes -1 + 4 = 3, which fillFromSettings turns back into no choice.
  ini.writeInteger("Port", "DataBits", itemIndex(ui->ComboBox2) + 4);
  ini.writeInteger("Port", "Parity", itemIndex(ui->ComboBox3));
  ini.writeInteger("Port", "StopBits", itemIndex(ui->ComboBox4));
  ini.writeString("Tsc", "CName", fieldBytes(ui->Edit1->text(), serverTexts_[0]));
  ini.writeString("Tsc", "Port", fieldBytes(ui->Edit2->text(), serverTexts_[1]));
  ini.writeString("Tsc", "Delay", fieldBytes(ui->Edit3->text(), serverTexts_[2]));
  ini.writeInteger("Tsc", "IgnBadM", ui->EIgnBadM->isChecked() ? 1 : 0);
  ini.writeString("Tsc", "Chanel", textBytes(ui->EChanel->text()));
  ini.writeInteger(kLogSettingsSection, kCheckBeforeEraseKey, ui->ECheckLog->isChecked() ? 1 : 0);
  storeWriteChoices(ini, {ui->EChangedOnly->isChecked(), ui->EVerify->isChecked()});
  SessionLogSettings log;
  log.keep = ui->ESessionLog->isChecked();
  const QString folder = ui->ELogFolder->text();
  // Compared as text, because that is what the user could edit. An untouched folder goes back byte
  // for byte, even if its name does not survive decoding.
  log.folder = folder == QFile::decodeName(QByteArray::fromStdString(logFolder_))
                   ? logFolder_
                   : QFile::encodeName(folder).toStdString();
  // An untouched 1572864 is written as it was although the box says 2; changed to 3, it becomes
  // 3145728. A loaded limit of 0 is not kept: the box shows 1, so 1048576 is written. The cast
  // comes first so that the product is computed in 64 bits.
  log.maxBytes = ui->ELogMaxMB->value() == shownLogMaxMB_ && logMaxBytes_ > 0
                     ? logMaxBytes_
                     : static_cast<std::uint64_t>(ui->ELogMaxMB->value()) * 1024 * 1024;
  storeSessionLogSettings(ini, log);
  for (int com : pathsToWrite()) ini.writeString("Devices", comPortName(com), devicePath(com));
}

void TComDlg::setSystemRoots(const SystemRoots& roots) {
  roots_ = roots;
  RefreshDevicesClick();
}

void TComDlg::RefreshDevicesClick() {
  // Saved first, because clearing and refilling the list also changes the edit text.
  const QString typed = ui->DevicePath->currentText();
  found_ = scanSerialDevices(roots_);
  {
    // Keeps updateDeviceInfo from running on each intermediate text; it is called once below, when
    // list and text are both final.
    const QSignalBlocker quiet(ui->DevicePath);
    ui->DevicePath->clear();
    for (const SerialDevice& device : found_) {
      ui->DevicePath->addItem(QFile::decodeName(QByteArray::fromStdString(device.path)));
      ui->DevicePath->setItemData(ui->DevicePath->count() - 1, uiText(device.description()),
                                  Qt::ToolTipRole);
    }
    ui->DevicePath->setEditText(typed);
  }
  // by-id names are long; the list may be wider than the field.
  ui->DevicePath->view()->setMinimumWidth(ui->DevicePath->view()->sizeHintForColumn(0) + 24);
  updateDeviceInfo();
}

std::string TComDlg::devicePath(int com) const {
  if (com < 1 || com > 4) return {};
  // The field is the current source for the Com on show, since shownPaths_ receives its text only
  // when showDeviceOf moves on to another Com.
  const QString text = com == shownCom_ ? ui->DevicePath->currentText() : shownPaths_[com];
  // Unchanged, the bytes of the file go back as they were, whatever their encoding.
  if (text == QFile::decodeName(QByteArray::fromStdString(storedPaths_[com])))
    return storedPaths_[com];
  return QFile::encodeName(text).toStdString();
}

// The chosen Com is included even when unchanged, so a path that came from the built-in default
// reaches the file too. With "Off" or no choice, only edited paths are listed.
std::vector<int> TComDlg::pathsToWrite() const {
  std::vector<int> coms;
  for (int com = 1; com <= 4; ++com)
    if (com == comIndex() || devicePath(com) != storedPaths_[com]) coms.push_back(com);
  return coms;
}

void TComDlg::showDeviceOf(int com) {
  // Must run before shownCom_ changes, or an edit would be filed under the new Com.
  if (shownCom_ >= 1 && shownCom_ <= 4) shownPaths_[shownCom_] = ui->DevicePath->currentText();
  shownCom_ = com >= 1 && com <= 4 ? com : -1;
  const bool port = shownCom_ > 0;
  ui->DeviceLabel->setEnabled(port);
  ui->DevicePath->setEnabled(port);
  {
    const QSignalBlocker quiet(ui->DevicePath);
    ui->DevicePath->setEditText(port ? shownPaths_[shownCom_] : QString());
  }
  updateDeviceInfo();
}

// Describes the path in the field: a device from the last scan gives its own description, and
// anything else gets the result of checkDevicePath. A path that passes the check but was not found
// is still reported as not found.
void TComDlg::updateDeviceInfo() {
  if (shownCom_ < 1) {
    ui->DeviceInfo->clear();
    return;
  }
  const QString text = ui->DevicePath->currentText();
  const std::string path = QFile::encodeName(text).toStdString();
  for (const SerialDevice& device : found_) {
    if (device.path == path) {
      ui->DeviceInfo->setText(uiText(device.description()));
      return;
    }
  }
  const DevicePathCheck check = checkDevicePath(path, comPortName(shownCom_));
  const std::string summary = check.verdict == DevicePathVerdict::Fine
                                  ? "not among the serial devices found"
                                  : check.summary;
  // Raises only the first letter, as in "Not among the serial devices found".
  ui->DeviceInfo->setText(uiText(summary).left(1).toUpper() + uiText(summary).mid(1));
}

void TComDlg::BrowseLogFolderClick() {
  FileRequest request;
  request.folder = true;
  request.directory = ui->ELogFolder->text().isEmpty()
                          ? std::string(".")
                          : QFile::encodeName(ui->ELogFolder->text()).toStdString();
  // A cancelled prompt returns no value and leaves the field as it was.
  if (const std::optional<std::string> folder = prompts().fileName(request))
    ui->ELogFolder->setText(QFile::decodeName(QByteArray::fromStdString(*folder)));
}

// Goes through the paths in Com order and stops at the first that is refused or answered with No.
// A Yes accepts that one path only, and the loop goes on to the next.
void TComDlg::accept() {
  for (int com : pathsToWrite()) {
    const std::string path = devicePath(com);
    // An unedited path is not questioned, so a device that is absent at the moment does not block
    // a change to other settings.
    if (path == storedPaths_[com]) continue;  // as the file has it
    const DevicePathCheck check = checkDevicePath(path, comPortName(com));
    if (check.verdict == DevicePathVerdict::Fine) continue;
    MessageRequest box;
    box.title = windowTitle().toStdString();
    if (check.verdict == DevicePathVerdict::Refused) {
      box.icon = PromptIcon::Warning;
      box.text = comPortName(com) + ": " + check.message;
      prompts().message(box);
    } else {
      box.icon = PromptIcon::Question;
      box.text = check.message;
      box.buttons = {PromptButton::Yes, PromptButton::No};
      box.defaultButton = PromptButton::No;
      if (prompts().message(box) == PromptButton::Yes) continue;
    }
    // The field can take the focus only for the Com it is showing; a problem with another Com
    // leaves the choice and the focus alone.
    if (com == shownCom_) ui->DevicePath->setFocus();
    return;  // the dialog stays open and nothing is written
  }
  QDialog::accept();
}

bool runSettingsDialog(QWidget* owner) {
  IniFile ini(kSettingsFile);
  TComDlg dialog(owner);
  dialog.fillFromSettings(ini);
  // exec only hides the dialog when it ends. The object and its controls live on to the end of
  // this function, so storeSettings can still read them below.
  if (dialog.exec() != QDialog::Accepted) return false;
  try {
    // All settings or none: a write that fails leaves Tovral.ini as it was.
    writeIniWhole(kSettingsFile, [&](IniFile& file) { dialog.storeSettings(file); });
  } catch (const std::exception& error) {
    showStandardError(error.what());
    // The dialog is already closed here, so the edits are lost and the caller gets the same result
    // as for a cancel.
    return false;
  }
  return true;
}

}  // namespace tovral
