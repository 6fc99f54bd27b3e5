#include "gui/UGpsDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <stdexcept>
#include <vector>

#include "core/action/ActionFrame.h"
#include "core/action/Prompts.h"
#include "core/config/GeneralSettingsCaptions.h"
#include "core/config/NumericFields.h"
#include "core/config/SettingsChanges.h"
#include "core/files/InstalledFiles.h"
#include "gui/DisplayText.h"
#include "gui/LineEditGuard.h"
#include "gui/LocalizeForm.h"
#include "ui_UGpsDlg.h"

namespace tovral {

namespace {

template <class T>
T* control(const QWidget* dialog, const char* name) {
  T* found = dialog->findChild<T*>(QString::fromLatin1(name));
  if (!found) throw std::logic_error(std::string("The General settings dialog has no ") + name);
  return found;
}

}  // namespace

TGpsDlg::TGpsDlg(QWidget* owner) : QDialog(owner), ui(new Ui::GpsDlg) {
  ui->setupUi(this);
  // Shown without a read batch (a file only), every field is what it shows.
  for (int address : settingsReadOrder()) read_[address] = 0;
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

  // The form's table says how each field takes input.
  for (const EditField& field : editFields()) {
    QLineEdit* edit = control<QLineEdit>(this, field.name);
    LineEditGuard::install(edit, field.filter, field.maxLength);
    edit->setProperty("Tag", field.range);
    edit->setReadOnly(field.shownOnly);
    edit->setEnabled(!field.shownOnly);
  }
  // Every click in the dialog passes here first: one that would leave a field
  // holding a bad value is refused.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TGpsDlg::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TGpsDlg::BitBtn2Click);

  FormCreate();
  started_ = shownForm();
}

TGpsDlg::~TGpsDlg() {
  delete ui;
}

QLineEdit* TGpsDlg::field(const char* name) const {
  return control<QLineEdit>(this, name);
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

// --- the form ---------------------------------------------------------------

bool TGpsDlg::edit(GeneralSettingsForm& form) {
  showForm(form);
  markNotRead();
  if (exec() != Accepted) return false;
  form = committed_;
  return true;
}

void TGpsDlg::showForm(const GeneralSettingsForm& form) {
  bindForm(form, false);
  setZoneChecked(kFixedZoneItem, true);
  setZoneEnabled(kFixedZoneItem, false);
  // What the widgets made of the form, not the form: only what the user does
  // from here on is a change.
  started_ = shownForm();
}

void TGpsDlg::bindForm(const GeneralSettingsForm& form, bool onlyEnabled) {
  const auto fields = editFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    QLineEdit* edit = field(fields[i].name);
    if (onlyEnabled && !edit->isEnabled()) continue;
    const QString text = fieldText(form.texts[i]);
    if (edit->text() != text) edit->setText(text);
    shownBytes_[i] = form.texts[i];
  }
  const auto checks = checkFields();
  for (std::size_t i = 0; i < checks.size(); ++i) {
    if (checks[i].item >= 0) {
      if (!onlyEnabled || ui->e_z24->isEnabled()) setZoneChecked(checks[i].item, form.checks[i]);
      continue;
    }
    auto* box = control<QCheckBox>(this, checks[i].control);
    if (!onlyEnabled || box->isEnabled()) box->setChecked(form.checks[i]);
  }
  const auto choices = choiceFields();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* group = control<QGroupBox>(this, choices[i].control);
    if (!onlyEnabled || group->isEnabled()) setItemIndex(group, form.choices[i]);
  }
}

GeneralSettingsForm TGpsDlg::shownForm() const {
  GeneralSettingsForm form;
  const auto fields = editFields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    form.texts[i] = fieldBytes(field(fields[i].name)->text(), shownBytes_[i]);
  const auto checks = checkFields();
  for (std::size_t i = 0; i < checks.size(); ++i)
    form.checks[i] = checks[i].item >= 0 ? zoneChecked(checks[i].item)
                                         : control<QCheckBox>(this, checks[i].control)->isChecked();
  const auto choices = choiceFields();
  for (std::size_t i = 0; i < choices.size(); ++i)
    form.choices[i] = itemIndex(control<QGroupBox>(this, choices[i].control));
  return form;
}

// --- what the device gave and what OK changes ------------------------------

void TGpsDlg::readWas(const MemoryBytes& read) {
  read_ = read;
}

std::vector<Change> TGpsDlg::pendingChanges() const {
  return settingsChanges(settingFields(IniFile(localisationFilePath())), started_, shownForm(),
                         read_);
}

std::vector<std::string> TGpsDlg::notReadKeys() const {
  std::vector<std::string> keys;
  for (const SettingField& f : settingFields(IniFile(localisationFilePath())))
    if (!settingFieldRead(f, read_)) keys.push_back(f.key);
  return keys;
}

void TGpsDlg::markNotRead() {
  static const QColor kNotRead(255, 216, 216);
  const QString why = QStringLiteral("Not read from the device: what this shows is not its value");
  for (const SettingField& f : settingFields(IniFile(localisationFilePath()))) {
    const bool notRead = !settingFieldRead(f, read_);
    QWidget* widget = nullptr;
    switch (f.kind) {
      case SettingKind::Text:
        widget = field(editFields()[f.index].name);
        break;
      case SettingKind::Check: {
        const tovral::CheckField& check = checkFields()[f.index];
        if (check.item >= 0) {
          if (QListWidgetItem* item = ui->e_z24->item(check.item)) {
            item->setBackground(notRead ? QBrush(kNotRead) : QBrush());
            item->setToolTip(notRead ? why : QString());
          }
          continue;
        }
        widget = control<QWidget>(this, check.control);
        break;
      }
      case SettingKind::Choice:
        widget = control<QWidget>(this, choiceFields()[f.index].control);
        break;
    }
    if (!widget) continue;
    widget->setProperty("notRead", notRead);
    widget->setToolTip(notRead ? why : QString());
    widget->setStyleSheet(
        notRead ? QStringLiteral("%1 { background-color: %2; }")
                      .arg(QString::fromLatin1(widget->metaObject()->className()), kNotRead.name())
                : QString());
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

bool TGpsDlg::isCheckedOnExit(const QLineEdit* edit) {
  const EditField* field = edit ? findEditField(edit->objectName().toStdString()) : nullptr;
  return field && hasRange(field->range);
}

std::optional<std::string> TGpsDlg::fieldError(QLineEdit* edit) const {
  if (!edit->isEnabled()) return std::nullopt;
  const EditField* entry = findEditField(edit->objectName().toStdString());
  if (!entry) return std::nullopt;
  // The name label's current caption, so a localised caption is what shows.
  std::string caption;
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label->buddy() == edit) {
      caption = label->text().toStdString();
      break;
    }
  }
  return rangeError(textBytes(edit->text()), entry->range, caption);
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

// The buttons that can be reached while leaving a field act only when the
// field passed: a key that moved the focus may reach them before the
// deferred check has run.
bool TGpsDlg::focusChangeAbandoned() {
  const QPointer<QLineEdit> edit = pendingCheck_;
  pendingCheck_ = nullptr;
  return edit && !CheckField(edit);
}

// OK is refused while a numeric field is out of its range, as leaving the
// field would be: the field holding the focus first, then in form order.
bool TGpsDlg::rangedFieldsPass() {
  std::vector<QLineEdit*> order;
  if (auto* current = qobject_cast<QLineEdit*>(focusWidget()); isCheckedOnExit(current))
    order.push_back(current);
  for (const EditField& entry : editFields())
    if (hasRange(entry.range)) order.push_back(field(entry.name));
  for (QLineEdit* edit : order) {
    if (const auto message = fieldError(edit)) {
      reportFieldError(edit, *message);
      return false;
    }
  }
  return true;
}

// A button's shortcut that would take the focus from a field holding a bad
// value: the field is reported and keeps the focus, and the button does
// nothing. Leaving for Cancel is no leaving.
bool TGpsDlg::shortcutLeavesBadField(QObject* target) {
  auto* button = qobject_cast<QAbstractButton*>(target);
  if (reporting_ || !button || button == ui->CancelBtn || !isAncestorOf(button)) return false;
  auto* current = qobject_cast<QLineEdit*>(focusWidget());
  if (!isCheckedOnExit(current)) return false;
  const auto message = fieldError(current);
  if (!message) return false;
  reportFieldError(current, *message);
  return true;
}

bool TGpsDlg::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // The press has already taken the focus from the field it leaves: with a
      // bad value there, the field takes it back and the press (and the
      // release and double click that belong to it) do nothing more.
      if (event->type() == QEvent::MouseButtonDblClick && watched == swallowedRelease_) return true;
      swallowedRelease_ = nullptr;
      if (focusChangeAbandoned()) {
        swallowedRelease_ = qobject_cast<QWidget*>(watched);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (swallowedRelease_ && watched == swallowedRelease_) {
        swallowedRelease_ = nullptr;
        return true;
      }
      break;
    case QEvent::Shortcut:
      if (shortcutLeavesBadField(watched)) return true;
      break;
    case QEvent::FocusOut: {
      auto* edit = qobject_cast<QLineEdit*>(watched);
      if (!isCheckedOnExit(edit)) break;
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
  if (closingResult_ != Accepted) {
    // Cancel checks no field, and neither does a check still on its way.
    pendingCheck_ = nullptr;
    if (shownForm() != started_ && !askDropChanges()) canClose = false;
    return;
  }
  if (focusChangeAbandoned() || !rangedFieldsPass() || !askSaveQuestion(pendingChanges())) {
    canClose = false;
    return;
  }
  committed_ = shownForm();
}

// --- .gcf files -------------------------------------------------------------------

void TGpsDlg::BitBtn1Click() {
  if (focusChangeAbandoned()) return;
  GeneralSettingsForm form = shownForm();
  if (loadGcfFile(form)) bindForm(form, true);
}

void TGpsDlg::BitBtn2Click() {
  if (focusChangeAbandoned()) return;
  saveGcfFile(shownForm());
}

}  // namespace tovral
