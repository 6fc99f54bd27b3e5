// What the general settings dialog calls each of its fields, for everything
// that names a field without the dialog: the command line's diff and JSON.
// The captions are the dialog's own, replaced from the section "GpsDlg" of
// the captions file by the name of the label (or group, or check box) that
// carries them, as LocalizeForm replaces them in the window.
#pragma once

#include <string>
#include <vector>

#include "core/config/GeneralSettingsForm.h"
#include "core/files/IniFile.h"

namespace tovral {

enum class SettingKind { Text, Check, Choice };

struct SettingField {
  SettingKind kind = SettingKind::Text;
  std::size_t index = 0;  // into the form's texts, checks or choices
  std::string key;        // "e_APN", "e_z24.1", "e_IO3cfg": stable, for scripts
  std::string caption;    // "APN", "24 Hr. zones Config: Zone1"
  std::string unit;       // "*25 ms", "sec"; empty for none
  bool secret = false;    // a password or PIN: shown as asterisks in the dialog
};

// Every field a .gcf file and the device share (the shown-only ones and
// those no .gcf keeps left out), in the dialog's order, captions taken from
// captions (a missing file or key keeps the dialog's own).
std::vector<SettingField> settingFields(const IniFile& captions);

// A field's value as scripts see it: the text, "on"/"off", or the chosen
// item's caption ("General Output"; "none" when no item is chosen).
std::string settingValueText(const SettingField& field, const GeneralSettingsForm& form);

// The caption of radio item `item` of a choice field; empty outside 0..6.
std::string choiceItemCaption(std::size_t choiceIndex, int item);

}  // namespace tovral
