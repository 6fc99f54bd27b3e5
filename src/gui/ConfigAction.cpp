#include "gui/ConfigAction.h"

#include <optional>
#include <stdexcept>

#include "core/action/Prompts.h"
#include "core/config/GeneralSettingsFlow.h"
#include "gui/UADialog.h"
#include "gui/UGpsDlg.h"

namespace tovral {

namespace {

// The General settings dialog as the flow's editor: created fresh for each
// edit, shown modally, and released when the edit is over.
class GpsDlgEditor : public GeneralSettingsEditor {
 public:
  explicit GpsDlgEditor(QWidget* owner) : owner_(owner) {}

  void readWas(const MemoryBytes& read) override { read_ = read; }
  bool edit(GeneralSettingsForm& form) override {
    TGpsDlg dialog(owner_);
    if (read_) dialog.readWas(*read_);
    return dialog.edit(form);
  }

 private:
  QWidget* owner_;
  std::optional<MemoryBytes> read_;
};

}  // namespace

ActionResult runConfigAction(QWidget* owner, const ActionContext& context, int tag) {
  try {
    switch (tag) {
      case 0: {
        GpsDlgEditor editor(owner);
        return runGeneralSettings(context, editor);
      }
      case 1:
      case 2: {
        TableDialogEditor editor(owner);
        return runTableConfig(context, editor, tag == 1 ? kCommandMode : kEventMode);
      }
      default:
        break;
    }
  } catch (const std::exception& error) {
    showStandardError(error.what());
  }
  ActionResult none;
  none.end = ActionEnd::Cancelled;
  return none;
}

}  // namespace tovral
