// The General settings dialog.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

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
};

}  // namespace tovral
