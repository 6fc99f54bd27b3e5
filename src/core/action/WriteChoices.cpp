/*
 * Carries two on/off choices between an ini section and an action's context; they are stored as 0
 * or 1, and any non-zero integer reads as on.
 */
#include "core/action/WriteChoices.h"

namespace tovral {

WriteChoices readWriteChoices(const IniFile& settings) {
  WriteChoices choices;
  choices.changedOnly = settings.readInteger(kWriteSettingsSection, kChangedOnlyKey, 0) != 0;
  choices.verify = settings.readInteger(kWriteSettingsSection, kVerifyKey, 0) != 0;
  return choices;
}

void storeWriteChoices(IniFile& settings, const WriteChoices& choices) {
  settings.writeInteger(kWriteSettingsSection, kChangedOnlyKey, choices.changedOnly ? 1 : 0);
  settings.writeInteger(kWriteSettingsSection, kVerifyKey, choices.verify ? 1 : 0);
}

// Overwrites both flags from the file the context's port settings name, so that path must be set
// first.
void applyWriteChoices(ActionContext& context) {
  const WriteChoices choices = readWriteChoices(IniFile(context.port.settingsFile));
  context.changedOnly = choices.changedOnly;
  context.verify = choices.verify;
}

}  // namespace tovral
