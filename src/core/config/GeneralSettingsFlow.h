// "General settings": read the settings image from the device, let an editor
// change what the form shows of it, and on confirmation write it back. On the
// wire: 255 reads in settingsReadOrder(), then (after the editor confirmed, a
// 300 ms pause and a purge) 238 writes in settingsWriteOrder().
#pragma once

#include "core/action/ActionContext.h"
#include "core/action/ActionResult.h"
#include "core/config/GeneralSettingsForm.h"

namespace tovral {

// Who shows the settings to the user: the General settings dialog in the
// window program, a scripted editor in tests and on the command line.
class GeneralSettingsEditor {
 public:
  virtual ~GeneralSettingsEditor() = default;
  // Before edit(): the bytes the read batch got, by device address. After a
  // read that failed part way and was ignored, what is missing was not read:
  // the editor shows it as such and its question lists it.
  virtual void readWas(const MemoryBytes& read) { (void)read; }
  // The form arrives as read from the device. Returns true only when the user
  // confirmed; form then holds what is to be written.
  virtual bool edit(GeneralSettingsForm& form) = 0;
};

inline constexpr int kSettingsPauseBeforeWriteMs = 300;

// The whole action: memo cleared, line taken, read batch (a failure asks
// "Ignore?"), keep-alive while the editor has the form, pause and purge,
// write batch, "Ok" or "Communication fault!", line given back. The bytes the
// form does not show are written back as they were read.
ActionResult runGeneralSettings(const ActionContext& context, GeneralSettingsEditor& editor);

}  // namespace tovral
