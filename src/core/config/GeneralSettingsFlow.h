// "General settings": read the settings image from the device, let an editor
// change it, and on confirmation write it back. On the wire: 255 reads in
// settingsReadOrder(), then (after the editor confirmed, a 300 ms pause and a
// purge) 238 writes in settingsWriteOrder().
#pragma once

#include "core/config/SettingsImage.h"
#include "core/link/ActionHost.h"

namespace tovral {

// Who shows the settings to the user: the General settings dialog in the
// window program, a scripted editor in tests and on the command line.
class GeneralSettingsEditor {
 public:
  virtual ~GeneralSettingsEditor() = default;
  // The image arrives in machine order (PINs low byte first). Returns true
  // only when the user confirmed; image then holds what is to be written.
  virtual bool edit(SettingsImageBytes& image) = 0;
};

inline constexpr int kSettingsPauseBeforeWriteMs = 300;

// The whole action: memo cleared, line taken, read batch (a failure asks
// "Ignore?"), keep-alive while the editor has the image, pause and purge,
// write batch, "Ok" or "Communication fault!", line given back.
void runGeneralSettings(ActionHost& host, GeneralSettingsEditor& editor);

}  // namespace tovral
