#include "gui/UGpsDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <exception>
#include <vector>

#include "core/link/Prompts.h"
#include "gui/DisplayText.h"
#include "gui/LineEditGuard.h"
#include "gui/LocalizeForm.h"
#include "ui_UGpsDlg.h"

namespace tovral {

namespace {

// The fields whose exit event runs the check (only those with a range number
// are tested), top to bottom as the user sees them.
constexpr std::array<const char*, 15> kExitFields{"e_Rt",     "e_Siz", "e_TT",   "e_Bl",  "e_bn",
                                                  "e_tf",     "e_pin", "e_sPin", "e_ufc", "e_eId",
                                                  "e__TfCID", "e_112", "e_113",  "e_114", "e_115"};

constexpr std::array<const char*, 12> kDigitFields{"e_Rt",  "e_Siz",  "e_TT",  "e_Bl",
                                                   "e_bn",  "e_sPin", "e_eId", "e__TfCID",
                                                   "e_112", "e_113",  "e_114", "e_115"};
constexpr std::array<const char*, 3> kHexFields{"e_tf", "e_pin", "e_ufc"};

constexpr const char* kExitProperty = "CheckedOnExit";

}  // namespace

TGpsDlg::TGpsDlg(QWidget* owner) : QDialog(owner), ui(new Ui::GpsDlg) {
  ui->setupUi(this);
  setFixedSize(587, 574);
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui->CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  auto makeGroup = [this](QGroupBox* box, const char* name) {
    auto* group = new QButtonGroup(this);
    group->setObjectName(name);
    const auto buttons = box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < buttons.size(); ++i) group->addButton(buttons[i], i);
    return group;
  };
  io3Group_ = makeGroup(ui->e_IO3cfg, "e_IO3cfg_group");
  io4Group_ = makeGroup(ui->e_IO4cfg, "e_IO4cfg_group");

  // Which filter guards which field, as the form assigns them; the others
  // keep only their length limit.
  auto filterOf = [](const QString& name) {
    for (const char* digits : kDigitFields)
      if (name == QLatin1String(digits)) return KeyFilter::Digits;
    for (const char* hex : kHexFields)
      if (name == QLatin1String(hex)) return KeyFilter::HexDigits;
    return name == QLatin1String("e_DNS_S_IP") ? KeyFilter::DigitsAndDots : KeyFilter::None;
  };
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    edit->installEventFilter(this);
    LineEditGuard::install(edit, filterOf(edit->objectName()), edit->property("MaxLength").toInt());
  }
  for (const char* name : kExitFields) field(name)->setProperty(kExitProperty, true);

  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TGpsDlg::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TGpsDlg::BitBtn2Click);

  FormCreate();
}

TGpsDlg::~TGpsDlg() {
  delete ui;
}

QLineEdit* TGpsDlg::field(const char* name) const {
  return findChild<QLineEdit*>(QString::fromLatin1(name));
}

void TGpsDlg::FormCreate() {
  LocalizeForm(this);
  // After the localisation, so that the labels always show the real ranges.
  const auto labels = findChildren<QLabel*>();
  for (QLineEdit* edit : findChildren<QLineEdit*>()) {
    const int range = edit->property("Tag").toInt();
    if (!hasRange(range)) continue;
    const QString labelName = QLatin1Char('c') + edit->objectName().mid(1);
    for (QLabel* label : labels) {
      if (label->objectName().compare(labelName, Qt::CaseInsensitive) == 0) {
        label->setText(QString::fromStdString(rangeLabelText(range)));
        break;
      }
    }
  }
}

// --- radio groups and zone list -------------------------------------------

QButtonGroup* TGpsDlg::buttonGroupOf(const QGroupBox* radioGroup) const {
  if (radioGroup == ui->e_IO3cfg) return io3Group_;
  if (radioGroup == ui->e_IO4cfg) return io4Group_;
  return nullptr;
}

int TGpsDlg::itemIndex(const QGroupBox* radioGroup) const {
  const QButtonGroup* group = buttonGroupOf(radioGroup);
  return group ? group->checkedId() : -1;
}

void TGpsDlg::setItemIndex(QGroupBox* radioGroup, int index) {
  QButtonGroup* group = buttonGroupOf(radioGroup);
  if (!group) return;
  index = clampItemIndex(index);
  if (index >= 0) {
    group->button(index)->setChecked(true);
    return;
  }
  // An exclusive group does not let its checked button go.
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(false);
  group->setExclusive(true);
}

bool TGpsDlg::zoneChecked(int index) const {
  const QListWidgetItem* item = ui->e_z24->item(index);
  return item && item->checkState() == Qt::Checked;
}

void TGpsDlg::setZoneChecked(int index, bool checked) {
  if (QListWidgetItem* item = ui->e_z24->item(index))
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TGpsDlg::setZoneEnabled(int index, bool enabled) {
  if (QListWidgetItem* item = ui->e_z24->item(index))
    item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled
                           : item->flags() & ~Qt::ItemIsEnabled);
}

// --- field check --------------------------------------------------------------

std::optional<std::string> TGpsDlg::fieldError(QLineEdit* edit) const {
  if (!edit->isEnabled()) return std::nullopt;
  const int range = edit->property("Tag").toInt();
  if (!hasRange(range)) return std::nullopt;
  // The name label's current caption, so a localised caption is what shows.
  std::string caption;
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->buddy() == edit) {
      caption = label->text().toStdString();
      break;
    }
  }
  return rangeError(textBytes(edit->text()), range, caption);
}

void TGpsDlg::reportFieldError(QLineEdit* edit, const std::string& message) {
  reporting_ = true;
  for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget()) {
    if (ui->PageControl1->indexOf(w) >= 0) {
      ui->PageControl1->setCurrentWidget(w);
      break;
    }
  }
  // Taking the focus back also releases a button pressed to leave the field,
  // so that its release does not click it.
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  showStandardError(message);
  reporting_ = false;
}

bool TGpsDlg::CheckField(QLineEdit* edit) {
  if (ui->CancelBtn->hasFocus()) return true;
  const auto message = fieldError(edit);
  if (!message) return true;
  reportFieldError(edit, *message);
  return false;
}

void TGpsDlg::e_SpExit(QLineEdit* edit) {
  if (reporting_ || ui->CancelBtn->hasFocus() || !fieldError(edit)) return;
  // The focus change is under way: report once it is through, then take it back.
  pendingCheck_ = edit;
  QTimer::singleShot(0, this, &TGpsDlg::checkPendingField);
}

void TGpsDlg::checkPendingField() {
  const QPointer<QLineEdit> edit = pendingCheck_;
  pendingCheck_ = nullptr;
  if (edit && isVisible()) CheckField(edit);
}

// The buttons that can be clicked while leaving a field act only when the
// field passed: a press and release delivered together reach the handler
// before the deferred check has run.
bool TGpsDlg::focusChangeAbandoned() {
  const QPointer<QLineEdit> edit = pendingCheck_;
  pendingCheck_ = nullptr;
  return edit && !CheckField(edit);
}

// OK is refused while a numeric field is out of its range, as leaving the
// field would be: the field holding the focus first, then top to bottom.
bool TGpsDlg::rangedFieldsPass() {
  std::vector<QLineEdit*> order;
  if (auto* current = qobject_cast<QLineEdit*>(focusWidget());
      current && current->property(kExitProperty).toBool())
    order.push_back(current);
  for (const char* name : kExitFields) order.push_back(field(name));
  for (QLineEdit* edit : order) {
    if (const auto message = fieldError(edit)) {
      reportFieldError(edit, *message);
      return false;
    }
  }
  return true;
}

bool TGpsDlg::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusOut: {
      if (!edit->property(kExitProperty).toBool()) break;
      // Only a move to another control of this dialog leaves the field; the
      // window losing activation (a message box, another window) does not.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
          reason == Qt::MenuBarFocusReason)
        break;
      QWidget* now = QApplication::focusWidget();
      if (now && now != edit && isAncestorOf(now)) e_SpExit(edit);
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

// --- closing --------------------------------------------------------------------

void TGpsDlg::done(int result) {
  closingResult_ = result;
  bool canClose = true;
  FormCloseQuery(canClose);
  if (canClose) QDialog::done(result);
}

void TGpsDlg::FormCloseQuery(bool& canClose) {
  if (closingResult_ != Accepted) return;
  if (focusChangeAbandoned() || !rangedFieldsPass()) {
    canClose = false;
    return;
  }
  MessageRequest question;
  question.icon = PromptIcon::Question;
  question.title = "QUESTION";
  question.text = "Save?";
  question.buttons = {PromptButton::Yes, PromptButton::No};
  question.defaultButton = PromptButton::Yes;
  if (prompts().message(question) != PromptButton::Yes) {
    canClose = false;
    return;
  }
  commitNumericFields(numericFieldTexts(), SettingsImage);
}

NumericFieldTexts TGpsDlg::numericFieldTexts() const {
  auto text = [this](const char* name) { return textBytes(field(name)->text()); };
  NumericFieldTexts f;
  f.e_Rt = text("e_Rt");
  f.e_Siz = text("e_Siz");
  f.e__TfCID = text("e__TfCID");
  f.e_TT = text("e_TT");
  f.e_Bl = text("e_Bl");
  f.e_bn = text("e_bn");
  f.e_tf = text("e_tf");
  f.e_pin = text("e_pin");
  f.e_sPin = text("e_sPin");
  f.e_ufc = text("e_ufc");
  f.e_eId = text("e_eId");
  f.e_112 = text("e_112");
  f.e_113 = text("e_113");
  f.e_114 = text("e_114");
  f.e_115 = text("e_115");
  for (int i = 0; i < 3; ++i) f.zones[static_cast<std::size_t>(i)] = zoneChecked(i);
  f.contactIdOn = ui->e_CID_ON->isChecked();
  f.siaIpFormat = ui->e_SIA_for->isChecked();
  return f;
}

// --- .gcf files -------------------------------------------------------------------

namespace {
FileRequest gcfFileRequest(bool save) {
  FileRequest request;
  request.save = save;
  request.filter = "General settings|*.gcf";
  request.defaultSuffix = "gcf";
  request.initialName = "*.gcf";
  request.directory = ".";
  request.confirmOverwrite = false;
  return request;
}
}  // namespace

GcfSettings TGpsDlg::gcfSettings() const {
  GcfSettings s;
  for (const char* key : kGcfTextKeys) s.texts[key] = textBytes(field(key)->text());
  for (int i = 0; i < 3; ++i) s.zones[static_cast<std::size_t>(i)] = zoneChecked(i);
  s.forceOfflineBatLow = ui->c_M_GFG_Reg_2->isChecked();
  s.forceOfflinePwrFail = ui->c_M_GFG_Reg_4->isChecked();
  s.contactIdOn = ui->e_CID_ON->isChecked();
  s.siaIpFormat = ui->e_SIA_for->isChecked();
  s.inOut3 = itemIndex(ui->e_IO3cfg);
  s.inOut4 = itemIndex(ui->e_IO4cfg);
  return s;
}

void TGpsDlg::applyGcfSettings(const GcfSettings& s) {
  for (const char* key : kGcfTextKeys) {
    QLineEdit* edit = field(key);
    if (!edit->isEnabled()) continue;  // e_TlfIp shows the device's value only
    const auto it = s.texts.find(key);
    edit->setText(it == s.texts.end() ? QString() : fieldText(it->second));
  }
  if (ui->e_z24->isEnabled())
    for (int i = 0; i < 3; ++i) setZoneChecked(i, s.zones[static_cast<std::size_t>(i)]);
  ui->c_M_GFG_Reg_2->setChecked(s.forceOfflineBatLow);
  ui->c_M_GFG_Reg_4->setChecked(s.forceOfflinePwrFail);
  ui->e_CID_ON->setChecked(s.contactIdOn);
  ui->e_SIA_for->setChecked(s.siaIpFormat);
  setItemIndex(ui->e_IO3cfg, s.inOut3);
  setItemIndex(ui->e_IO4cfg, s.inOut4);
}

void TGpsDlg::BitBtn1Click() {
  if (focusChangeAbandoned()) return;
  const auto path = prompts().fileName(gcfFileRequest(false));
  if (!path) return;
  try {
    applyGcfSettings(loadGcf(IniFile(*path)));
  } catch (const std::exception& e) {
    showStandardError(e.what());
  }
}

void TGpsDlg::BitBtn2Click() {
  if (focusChangeAbandoned()) return;
  const auto path = prompts().fileName(gcfFileRequest(true));
  if (!path) return;
  try {
    IniFile file(*path);
    saveGcf(file, gcfSettings());
  } catch (const std::exception& e) {
    showStandardError(e.what());
  }
}

}  // namespace tovral
