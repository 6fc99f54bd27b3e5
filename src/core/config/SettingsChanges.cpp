#include "core/config/SettingsChanges.h"

namespace tovral {

namespace {

int fieldWidth(const EditField& field) {
  switch (field.shape) {
    case FieldShape::Decimal:
    case FieldShape::Hex:
      return 1;
    case FieldShape::DecimalWord:
    case FieldShape::HexWord:
    case FieldShape::PaddedWord:
      return 2;
    case FieldShape::Text:
      return field.shownBytes;
  }
  return 1;
}

}  // namespace

GeneralSettingsForm storedForm(const GeneralSettingsForm& form) {
  SettingsImageBytes image{};
  formIntoImage(form, image);
  return imageToForm(image);
}

std::vector<int> settingFieldAddresses(const SettingField& field) {
  int first = 0, width = 1;
  switch (field.kind) {
    case SettingKind::Text: {
      const EditField& edit = editFields()[field.index];
      first = edit.position;
      width = fieldWidth(edit);
      break;
    }
    case SettingKind::Check:
      first = checkFields()[field.index].position;
      break;
    case SettingKind::Choice:
      first = choiceFields()[field.index].position;
      break;
  }
  std::vector<int> addresses;
  for (int p = first; p < first + width; ++p)
    if (const auto address = addressOfPosition(p)) addresses.push_back(*address);
  return addresses;
}

bool settingFieldRead(const SettingField& field, const MemoryBytes& read) {
  for (int address : settingFieldAddresses(field))
    if (!read.count(address)) return false;
  return true;
}

std::string settingShownValue(const SettingField& field, const std::string& value,
                              bool showSecrets) {
  if (field.secret && !showSecrets) return value.empty() ? "(empty)" : "(hidden)";
  if (field.kind != SettingKind::Text) return value;
  return "\"" + value + "\"";
}

std::vector<Change> settingsChanges(const std::vector<SettingField>& fields,
                                    const GeneralSettingsForm& read,
                                    const GeneralSettingsForm& edited, const MemoryBytes& readBytes,
                                    bool showSecrets) {
  const GeneralSettingsForm before = storedForm(read), after = storedForm(edited);
  std::vector<Change> changes;
  for (const SettingField& f : fields) {
    Change c;
    c.key = f.key;
    c.what = f.unit.empty() ? f.caption : f.caption + " (" + f.unit + ")";
    const std::string was = settingValueText(f, before), will = settingValueText(f, after);
    c.notRead = !settingFieldRead(f, readBytes);
    if (!c.notRead && was == will) continue;
    if (!c.notRead) c.before = settingShownValue(f, was, showSecrets);
    c.after = settingShownValue(f, will, showSecrets);
    // A secret changed but hidden would read "(hidden) -> (hidden)".
    if (!c.notRead && c.before == c.after) c.after += ", changed";
    changes.push_back(std::move(c));
  }
  return changes;
}

}  // namespace tovral
