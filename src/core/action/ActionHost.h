// What a device action needs of the main window: its memo, gauge and status
// bar, and the enabled state of the action items. The main window implements
// it; tests implement it to record what an action shows. Every call is made on
// the user-interface thread. Memo texts are bytes as sent or received; the
// window turns them into display text.
#pragma once

#include <string>

#include "core/protocol/ExchangeOutput.h"

namespace tovral {

class ActionHost : public ExchangeOutput {
 public:
  virtual void clearMemo() = 0;
  // Panel 0 of StatusBar1.
  virtual void setStatusText(const std::string& text) = 0;
  // The ten device-action items as a group.
  virtual void SetActionsEnabled(bool enabled) = 0;
  // ToolButton13, the terminal button.
  virtual void setTerminalButtonEnabled(bool enabled) = 0;
  // Lets the device settle before a write batch: the window keeps painting,
  // user input waits.
  virtual void pause(int milliseconds) = 0;
};

}  // namespace tovral
