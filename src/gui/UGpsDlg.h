// The General settings dialog: the widgets of the general-settings form in
// two pages. It binds them to a GeneralSettingsForm (shown when the edit
// starts, taken back when OK is confirmed with "Save?"), checks a numeric
// field when the user leaves it, and loads and saves .gcf files through the
// form. Closed any other way while it shows other values than it was given,
// it asks before it drops them.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <optional>
#include <string>

#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"
#include "core/config/GeneralSettingsFlow.h"
#include "core/config/GeneralSettingsForm.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;

namespace Ui {
class GpsDlg;
}

namespace tovral {

class TGpsDlg : public QDialog, public GeneralSettingsEditor {
  Q_OBJECT
 public:
  explicit TGpsDlg(QWidget* owner);
  ~TGpsDlg() override;

  Ui::GpsDlg* ui;

  // The flow's editor: shows the form modally. True when the user confirmed
  // OK with Yes; form then holds what the dialog showed.
  bool edit(GeneralSettingsForm& form) override;
  // The bytes the read batch got: the fields it did not get stand out while
  // the dialog is shown, and OK's question lists them.
  void readWas(const MemoryBytes& read) override;
  // What OK would change on the device: the shown form against the one
  // the edit started with.
  std::vector<Change> pendingChanges() const;
  // The fields shown as not read from the device, by key.
  std::vector<std::string> notReadKeys() const;

  // Form to widgets, with zone 4 shown checked and fixed. What it shows then
  // is what a close without OK compares with.
  void showForm(const GeneralSettingsForm& form);
  // Widgets to form.
  GeneralSettingsForm shownForm() const;
  // What OK and Yes took from the widgets; a fresh form until then.
  const GeneralSettingsForm& committedForm() const { return committed_; }

  // The radio groups e_IO3cfg and e_IO4cfg: the selected item 0 to 6, or -1
  // when none is. setItemIndex clamps: below -1 selects none, above 6 item 6.
  // Their buttons are in the QButtonGroups "e_IO3cfg_group"/"e_IO4cfg_group"
  // with the item index as id.
  int itemIndex(const QGroupBox* radioGroup) const;
  void setItemIndex(QGroupBox* radioGroup, int index);

  // The check list e_z24: items 0 to 3 are "Zone1" to "Zone4". A disabled
  // item shows its state greyed and cannot be toggled by the user.
  bool zoneChecked(int index) const;
  void setZoneChecked(int index, bool checked);
  void setZoneEnabled(int index, bool enabled);

  // Handlers, named as in the form.
  void FormCreate();
  // The user leaves a numeric field: its check runs once the focus change is
  // through, and abandons it when the field fails.
  void e_SpExit(QLineEdit* field);
  // Reports a failing field (focus back to it, text selected, standard error
  // box) and returns false; true when the field passes or is not checked.
  bool CheckField(QLineEdit* field);
  void FormCloseQuery(bool& canClose);
  void BitBtn1Click();  // Load
  void BitBtn2Click();  // Save

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field(const char* name) const;
  QButtonGroup* buttonGroupOf(const QGroupBox* radioGroup) const;
  // Form to widgets; with onlyEnabled, a control the user cannot change keeps its state.
  void bindForm(const GeneralSettingsForm& form, bool onlyEnabled);
  static bool isCheckedOnExit(const QLineEdit* field);
  std::optional<std::string> fieldError(QLineEdit* field) const;
  void reportFieldError(QLineEdit* field, const std::string& message);
  void checkPendingField();
  bool focusChangeAbandoned();
  bool rangedFieldsPass();
  bool shortcutLeavesBadField(QObject* target);

  QButtonGroup* io3Group_ = nullptr;
  QButtonGroup* io4Group_ = nullptr;
  void markNotRead();

  GeneralSettingsForm committed_;
  GeneralSettingsForm started_;  // what the edit was given
  MemoryBytes read_;             // what the read batch got
  // The bytes each edit field was last given (from the device or a file): an
  // unedited field gives them back exactly, though it shows them escaped.
  std::array<std::string, kEditFieldCount> shownBytes_;
  QPointer<QLineEdit> pendingCheck_;    // left with a failing value; report not yet shown
  QPointer<QWidget> swallowedRelease_;  // its press was refused, and so is its release
  bool reporting_ = false;
  int closingResult_ = Rejected;
};

}  // namespace tovral
