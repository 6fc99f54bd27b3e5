/*
 * Builds the list of general settings with their captions and units, and turns a form's values
 * into display text. settingFields walks the edit, check and choice tables in that order and looks
 * each name up in kNamings for the ini key and the built-in wording. Each SettingField keeps its
 * position in its own source table, and settingValueText uses that index with the kind to find the
 * value, so form and tables must keep the same order.
 */
#include "core/config/GeneralSettingsCaptions.h"

#include <map>

namespace tovral {

namespace {

constexpr const char* kCaptionSection = "GpsDlg";

// The component whose caption names a field, that caption, and its unit.
struct Naming {
  const char* field;
  const char* component;
  const char* caption;
  // Null together with `unit` when the field has no unit; the unit lookup tests this one alone.
  const char* unitComponent;
  const char* unit;
};

// Matched by exact field name, so the order of rows does not matter; a field with no row is still
// listed, under its own name.
constexpr Naming kNamings[] = {
    {"e_Rt", "n_rt", "Zones response time", "Label5", "*25 ms"},
    {"e_Siz", "n_Siz", "Size of tlf number", nullptr, nullptr},
    {"e_TT", "n_TT", "Test time value", "Label13", "*10 min"},
    {"e_Bl", "n_Bl", "Bat low const", nullptr, nullptr},
    {"e_bn", "n_bn", "Bat norm const", nullptr, nullptr},
    {"e_tf", "n_tf", "Txt format", nullptr, nullptr},
    {"e_pin", "n_pin", "Module pin", nullptr, nullptr},
    {"e_sPin", "n_sPin", "Sim pin", nullptr, nullptr},
    {"e_ufc", "n_ufc", "User for call", nullptr, nullptr},
    {"e_eId", "n_eId", "EEPROM_Id", nullptr, nullptr},
    {"e__TfCID", "n_TfCID", "Tlf for ContactID module", nullptr, nullptr},
    {"e_U01_Tlf", "n_U01_Tlf", "U01 Tlf number", nullptr, nullptr},
    {"e_U02_Tlf", "n_U02_Tlf", "U02 Tlf number", nullptr, nullptr},
    {"e_U03_Tlf", "n_U03_Tlf", "U03 Tlf number", nullptr, nullptr},
    {"e_U04_Tlf", "n_U04_Tlf", "U04 Tlf number", nullptr, nullptr},
    {"e_Op_name", "n_Op_name", "Operator name", nullptr, nullptr},
    {"e_112", "n_112", "Query time in online", "Label11", "sec"},
    {"e_113", "n_113", "Attempts for activating GPRS", nullptr, nullptr},
    {"e_114", "n_114", "Reconnect time for online", "Label18", "min"},
    {"e_115", "n_115", "Attempts for reconnect online", nullptr, nullptr},
    {"e_APN", "GroupBox3", "APN", nullptr, nullptr},
    {"e_Sim", "GroupBox4", "Online ID", nullptr, nullptr},
    {"e_Port", "GroupBox5", "TCP port", nullptr, nullptr},
    {"e_IP", "GroupBox6", "Server IP", nullptr, nullptr},
    {"e_TlfIp", "GroupBox7", "Tlf Number", nullptr, nullptr},
    {"e_Login", "GroupBox8", "Login", nullptr, nullptr},
    {"e_PSW", "GroupBox9", "Password", nullptr, nullptr},
    {"e_Domain_Name", "GroupBox10", "Domain Name", nullptr, nullptr},
    {"e_DNS_S_IP", "GroupBox11", "DNS Server IP", nullptr, nullptr},
    {"c_M_GFG_Reg_2", "c_M_GFG_Reg_2", "Force offline if bat low", nullptr, nullptr},
    {"c_M_GFG_Reg_4", "c_M_GFG_Reg_4", "Force offline if pwr fail", nullptr, nullptr},
    {"e_CID_ON", "e_CID_ON", "ContactID module ON", nullptr, nullptr},
    {"e_SIA_for", "e_SIA_for", "SIA IP as output format", nullptr, nullptr},
    {"e_z24", "zn_cf", "24 Hr. zones Config", nullptr, nullptr},
    {"e_IO3cfg", "e_IO3cfg", "IN/OUT3 config", nullptr, nullptr},
    {"e_IO4cfg", "e_IO4cfg", "IN/OUT4 config", nullptr, nullptr},
};

constexpr const char* kZoneItems[] = {"Zone1", "Zone2", "Zone3", "Zone4"};
// The position is the item number a form stores. Entry 0 is never shown from here:
// choiceItemCaption words it by the choice instead.
constexpr const char* kInOutItems[] = {"Input 1 ",
                                       "General Output",
                                       "Active if Alarm ",
                                       "Active if Arm ",
                                       "Active if Gsm error ",
                                       "Active if Gprs/Server error ",
                                       "Active if Bat/Power error"};

// The fields whose every character the dialog shows as an asterisk.
bool isSecret(const std::string& name) {
  return name == "e_PSW" || name == "e_pin" || name == "e_sPin";
}

const Naming* namingOf(const std::string& field) {
  for (const Naming& n : kNamings)
    if (field == n.field) return &n;
  return nullptr;
}

std::string trimmed(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

}  // namespace

std::string choiceItemCaption(std::size_t choiceIndex, int item) {
  // Refuses numbers outside 0 to 6, such as -1, before the array is indexed; settingValueText
  // shows the empty result as "none".
  if (item < 0 || item >= static_cast<int>(std::size(kInOutItems))) return "";
  // Item 0 depends on the choice: the first names Input 1, any other Input 2. Items 1 to 6 read
  // alike for every choice, so item 2 gives "Active if Alarm" without its trailing blank.
  if (item == 0) return choiceIndex == 0 ? "Input 1" : "Input 2";
  return trimmed(kInOutItems[item]);
}

std::vector<SettingField> settingFields(const IniFile& captions) {
  const auto caption = [&](const Naming* n, const std::string& field) {
    if (!n) return field;
    return captions.readString(kCaptionSection, n->component, n->caption);
  };
  // The return type is spelled out because the two returns differ, a literal and a std::string.
  const auto unit = [&](const Naming* n) -> std::string {
    if (!n || !n->unitComponent) return "";
    return captions.readString(kCaptionSection, n->unitComponent, n->unit);
  };
  std::vector<SettingField> fields;
  const auto edits = editFields();
  for (std::size_t i = 0; i < edits.size(); ++i) {
    // A skipped edit still uses up its index: if edit 0 is left out, the first field has index 1
    // and still points at its own text in the form.
    if (edits[i].shownOnly || !edits[i].inGcf) continue;
    const Naming* n = namingOf(edits[i].name);
    fields.push_back({SettingKind::Text, i, edits[i].name, caption(n, edits[i].name), unit(n),
                      isSecret(edits[i].name)});
  }
  const auto checks = checkFields();
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const Naming* n = namingOf(checks[i].control);
    SettingField f{
        SettingKind::Check, i, checks[i].control, caption(n, checks[i].control), "", false};
    // A negative item adds nothing. Item 2 adds ".3" to the key, which keeps the keys of one
    // control apart, and ": Zone3" to the caption; items must stay below 4, the length of
    // kZoneItems.
    if (checks[i].item >= 0) {
      f.key += "." + std::to_string(checks[i].item + 1);
      f.caption += ": " + std::string(kZoneItems[checks[i].item]);
    }
    fields.push_back(std::move(f));
  }
  const auto choices = choiceFields();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const Naming* n = namingOf(choices[i].control);
    fields.push_back(
        {SettingKind::Choice, i, choices[i].control, caption(n, choices[i].control), "", false});
  }
  return fields;
}

std::string settingValueText(const SettingField& field, const GeneralSettingsForm& form) {
  switch (field.kind) {
    case SettingKind::Text:
      return form.texts[field.index];
    case SettingKind::Check:
      return form.checks[field.index] ? "on" : "off";
    case SettingKind::Choice: {
      const std::string item = choiceItemCaption(field.index, form.choices[field.index]);
      return item.empty() ? "none" : item;
    }
  }
  // Reached only by a kind outside the three cases.
  return "";
}

}  // namespace tovral
