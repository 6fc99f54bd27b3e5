// How the window writes a device, as the Settings dialog keeps it in
// Tovral.ini, section "Write": "ChangedOnly" (send only the bytes that differ
// from what the action read) and "Verify" (read back what was written). Both
// off when missing, so that a device is written as it always was. Read
// afresh at each action.
#pragma once

#include <string>

#include "core/action/ActionContext.h"
#include "core/files/IniFile.h"

namespace tovral {

inline constexpr const char* kWriteSettingsSection = "Write";
inline constexpr const char* kChangedOnlyKey = "ChangedOnly";
inline constexpr const char* kVerifyKey = "Verify";

struct WriteChoices {
  bool changedOnly = false;
  bool verify = false;
};

WriteChoices readWriteChoices(const IniFile& settings);
void storeWriteChoices(IniFile& settings, const WriteChoices& choices);
// The context with the choices of its settings file.
void applyWriteChoices(ActionContext& context);

}  // namespace tovral
