// What a write of the general settings will change: each field by its
// caption (and the unit the dialog shows beside it), the device's value as
// read and the value to be written; a field whose bytes the read batch did
// not get is listed as not read, whatever the form shows there.
#pragma once

#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"
#include "core/config/GeneralSettingsCaptions.h"

namespace tovral {

// A form as the device will hold it once written: what the image makes of it.
GeneralSettingsForm storedForm(const GeneralSettingsForm& form);

// The device addresses a field is shown from.
std::vector<int> settingFieldAddresses(const SettingField& field);
// Whether every one of them was read.
bool settingFieldRead(const SettingField& field, const MemoryBytes& read);

// A value as the list shows it: texts quoted, secrets hidden unless asked.
std::string settingShownValue(const SettingField& field, const std::string& value,
                              bool showSecrets);

// read: the form as the device gave it; edited: what is to be written;
// readBytes: what the read batch got.
std::vector<Change> settingsChanges(const std::vector<SettingField>& fields,
                                    const GeneralSettingsForm& read,
                                    const GeneralSettingsForm& edited, const MemoryBytes& readBytes,
                                    bool showSecrets = false);

}  // namespace tovral
