#include "gui/ConfigAction.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/config/GeneralSettingsFlow.h"
#include "core/config/SettingsImage.h"
#include "core/link/Prompts.h"
#include "gui/DisplayText.h"
#include "gui/UADialog.h"
#include "gui/UGpsDlg.h"

namespace tovral {

namespace {

template <class T>
T* control(QWidget* dialog, const std::string& name) {
  T* found = dialog->findChild<T*>(QString::fromStdString(name));
  if (!found) throw std::logic_error("The General settings dialog has no control " + name);
  return found;
}

void setChecked(QWidget* dialog, const char* name, bool checked) {
  control<QCheckBox>(dialog, name)->setChecked(checked);
}

bool isChecked(QWidget* dialog, const char* name) {
  return control<QCheckBox>(dialog, name)->isChecked();
}

void showView(TGpsDlg& dialog, const SettingsView& view) {
  for (const auto& [name, text] : view.texts)
    control<QLineEdit>(&dialog, name)->setText(fieldText(text));
  setChecked(&dialog, "e_CID_ON", view.cidOn);
  setChecked(&dialog, "e_SIA_for", view.siaFor);
  setChecked(&dialog, "c_M_GFG_Reg_2", view.offlineBatLow);
  setChecked(&dialog, "c_M_GFG_Reg_4", view.offlinePwrFail);
  for (int z = 0; z < 3; ++z) dialog.setZoneChecked(z, view.zones[z]);
  // Zone 4 is always around the clock on the device: shown so, not changeable.
  dialog.setZoneChecked(3, true);
  dialog.setZoneEnabled(3, false);
  dialog.setItemIndex(control<QGroupBox>(&dialog, "e_IO3cfg"), view.io3Item);
  dialog.setItemIndex(control<QGroupBox>(&dialog, "e_IO4cfg"), view.io4Item);
}

// The controls the transfer itself takes back after OK.
SettingsView transferredView(TGpsDlg& dialog) {
  SettingsView view;
  for (const auto& slot : textSlots())
    if (slot.takenBack)
      view.texts[slot.control] = textBytes(control<QLineEdit>(&dialog, slot.control)->text());
  view.io3Item = dialog.itemIndex(control<QGroupBox>(&dialog, "e_IO3cfg"));
  view.io4Item = dialog.itemIndex(control<QGroupBox>(&dialog, "e_IO4cfg"));
  view.offlineBatLow = isChecked(&dialog, "c_M_GFG_Reg_2");
  view.offlinePwrFail = isChecked(&dialog, "c_M_GFG_Reg_4");
  return view;
}

// The General settings dialog as the flow's editor: shown fresh, modally,
// and released when the edit is over.
class GpsDlgEditor : public GeneralSettingsEditor {
 public:
  explicit GpsDlgEditor(QWidget* owner) : owner_(owner) {}

  bool edit(SettingsImageBytes& image) override {
    auto dialog = std::make_unique<TGpsDlg>(owner_);
    dialog->SettingsImage = image;
    showView(*dialog, imageToView(image));
    if (dialog->exec() != QDialog::Accepted) return false;
    // The dialog has committed its numeric fields into its image; the rest
    // is taken from the controls.
    image = dialog->SettingsImage;
    viewIntoImage(transferredView(*dialog), image);
    return true;
  }

 private:
  QWidget* owner_;
};

}  // namespace

void runConfigAction(QWidget* owner, ActionHost& host, int tag) {
  try {
    switch (tag) {
      case 0: {
        GpsDlgEditor editor(owner);
        runGeneralSettings(host, editor);
        break;
      }
      case 1:
      case 2: {
        TableDialogEditor editor(owner);
        runTableConfig(host, editor, tag == 1 ? kCommandMode : kEventMode);
        break;
      }
      default:
        break;
    }
  } catch (const std::exception& error) {
    showStandardError(error.what());
  }
}

}  // namespace tovral
