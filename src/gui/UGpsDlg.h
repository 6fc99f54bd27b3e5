// The General settings dialog: the device's general settings in two pages,
// with range checks on the numeric fields, the "Save?" confirmation that
// commits the numeric fields into the settings image, and .gcf files.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/config/GpsFields.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;

namespace Ui {
class GpsDlg;
}

namespace tovral {

inline constexpr int kSettingsImageSize = 260;

class TGpsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TGpsDlg(QWidget* owner);
  ~TGpsDlg() override;

  // The device's general-settings image; all zero at creation. The dialog
  // writes its numeric fields into it when OK is confirmed.
  std::array<std::uint8_t, kSettingsImageSize> SettingsImage{};

  Ui::GpsDlg* ui;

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
  std::optional<std::string> fieldError(QLineEdit* field) const;
  void reportFieldError(QLineEdit* field, const std::string& message);
  void checkPendingField();
  bool focusChangeAbandoned();
  bool rangedFieldsPass();
  NumericFieldTexts numericFieldTexts() const;
  GcfSettings gcfSettings() const;
  void applyGcfSettings(const GcfSettings& settings);

  QButtonGroup* io3Group_ = nullptr;
  QButtonGroup* io4Group_ = nullptr;
  QPointer<QLineEdit> pendingCheck_;  // left with a failing value; report not yet shown
  bool reporting_ = false;
  int closingResult_ = Rejected;
};

}  // namespace tovral
