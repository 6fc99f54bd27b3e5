/*
 * Converts the settings image into the texts, checks and choices of a form and back, and stores
 * the form in .gcf files. Three tables drive both directions: entry i of a table belongs to
 * element i of the matching array in the form, so a new entry needs no code of its own unless its
 * shape is new. Image bytes that no table names pass through formIntoImage unchanged. The
 * functions ending in File add the file dialog and the error box around saveGcf and loadGcf.
 */
#include "core/config/GeneralSettingsForm.h"

#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>

#include "core/config/NumericFields.h"
#include "core/files/IniStore.h"

namespace tovral {

namespace {

using enum FieldShape;
constexpr KeyFilter kAny = KeyFilter::None;
constexpr KeyFilter kDigits = KeyFilter::Digits;
constexpr KeyFilter kHex = KeyFilter::HexDigits;

// The name is also the key in the .gcf file, so after a rename the value in existing files is no
// longer found and loads as empty. Word shapes take the given position and the next one: e_Rt
// covers 0 and 1, e_pin 13 and 14.
constexpr std::array<EditField, kEditFieldCount> kEditFields{{
    // name, key filter, range number, length limit, shape, image position;
    // texts add the bytes shown and the size of their slot.
    {"e_Rt", kDigits, 3, 5, DecimalWord, 0},
    {"e_TT", kDigits, 8, 10, Decimal, 9},
    {"e_Bl", kDigits, 9, 10, Decimal, 10},
    {"e_bn", kDigits, 9, 10, Decimal, 11},
    {"e_tf", kHex, 0, 10, Hex, 12},
    {"e_pin", kHex, 0, 4, HexWord, 13},
    {"e_sPin", kDigits, 0, 10, PaddedWord, 15},
    {"e_ufc", kHex, 0, 2, Hex, 17},
    // Only the device sets its EEPROM id: shown and taken back, but never
    // written (the write order leaves out its address) nor kept in a file.
    {"e_eId", kDigits, 0, 3, Decimal, 18, 0, 0, false, false},
    {"e_Siz", kDigits, 12, 5, Decimal, 2},
    {"e__TfCID", kDigits, 14, 10, Decimal, 3},
    {"e_U01_Tlf", kAny, 0, 17, Text, 122, 17, 17},
    {"e_U02_Tlf", kAny, 0, 17, Text, 139, 17, 17},
    {"e_U03_Tlf", kAny, 0, 17, Text, 156, 17, 17},
    {"e_U04_Tlf", kAny, 0, 17, Text, 173, 17, 17},
    {"e_Op_name", kAny, 0, 17, Text, 190, 17, 17},
    {"e_112", kDigits, 8, 3, Decimal, 19},
    {"e_113", kDigits, 12, 3, Decimal, 20},
    {"e_114", kDigits, 8, 3, Decimal, 21},
    {"e_115", kDigits, 8, 3, Decimal, 22},
    {"e_APN", kAny, 0, 26, Text, 24, 26, 27},
    {"e_Sim", kAny, 0, 15, Text, 51, 15, 16},
    {"e_Port", kAny, 0, 4, Text, 67, 4, 5},
    {"e_IP", kAny, 0, 15, Text, 72, 15, 16},
    // The device's own telephone number: shown, saved, never loaded nor written.
    {"e_TlfIp", kAny, 0, 15, Text, 88, 15, 16, true},
    {"e_Login", kAny, 0, 8, Text, 104, 8, 9},
    {"e_PSW", kAny, 0, 8, Text, 113, 8, 9},
    // 33 bytes, of which the last (position 239) is never transferred.
    {"e_Domain_Name", kAny, 0, 31, Text, 207, 33, 33},
    // 17 bytes, of which the last (position 256) is never transferred.
    {"e_DNS_S_IP", KeyFilter::DigitsAndDots, 0, 15, Text, 240, 17, 17},
}};

// Grouped by .gcf key, in the order the keys are written.
constexpr std::array<CheckField, kCheckFieldCount> kCheckFields{{
    {kZoneList, 0, 8, 0x01, "e_z24", 1},
    {kZoneList, 1, 8, 0x02, "e_z24", 2},
    {kZoneList, 2, 8, 0x04, "e_z24", 4},
    {"c_M_GFG_Reg_2", -1, 23, 0x02, "M_GFG_Reg", 2},
    {"c_M_GFG_Reg_4", -1, 23, 0x04, "M_GFG_Reg", 4},
    {"e_CID_ON", -1, 4, 0x01, "ContactID_module_ON", 1},
    {"e_SIA_for", -1, 4, 0x04, "ContactID_module_ON", 4},
}};

// Zone 4 (bit 3) is always on; bit 0 of the offline byte always set.
constexpr CheckByte kCheckBytes[] = {{4, 0x00}, {8, 0x08}, {23, 0x01}};

// The file stores the item number itself, while the image byte holds one bit for the item (see
// inOutItem and inOutBits).
constexpr std::array<ChoiceField, kChoiceFieldCount> kChoiceFields{{
    {"e_IO3cfg", 5, "IN_OUT3_config"},
    {"e_IO4cfg", 6, "IN_OUT4_config"},
}};

// 16 characters are enough because callers pass one or two image bytes, at most 65535.
std::string format(const char* pattern, int value) {
  char text[16];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Bytes 0x34, 0x12 give 0x1234 here, but 0x3412 in highFirst. The order depends on the field, so a
// new word field needs the shape that matches its bytes.
int lowFirst(const SettingsImageBytes& image, int position) {
  return image[position] | (image[position + 1] << 8);
}

int highFirst(const SettingsImageBytes& image, int position) {
  return (image[position] << 8) | image[position + 1];
}

// Makes the text that takeBack can turn into the same bytes again; a change to one shape has to be
// made in both functions. The widths are minimums: a PaddedWord of 7 shows as "0007", one of 12345
// as "12345".
std::string shownText(const EditField& field, const SettingsImageBytes& image) {
  const int p = field.position;
  switch (field.shape) {
    case Decimal:
      return format("%d", image[p]);
    case DecimalWord:
      return format("%d", lowFirst(image, p));
    case Hex:
      return format("%2.2X", image[p]);
    case HexWord:
      return format("%4.4X", highFirst(image, p));
    case PaddedWord:
      return format("%4.4d", highFirst(image, p));
    case Text:
      break;
  }
  std::string text;
  // Ends at the first zero byte or after shownBytes, so a text that fills its slot needs no
  // closing zero.
  for (int i = 0; i < field.shownBytes && image[p + i] != 0; ++i)
    text += static_cast<char>(image[p + i]);
  return text;
}

void takeBack(const EditField& field, const std::string& text, SettingsImageBytes& image) {
  const int p = field.position;
  // Keeps the low eight bits without complaint: a value of 300 (0x12C) is stored as 0x2C, which is
  // 44. Limits on what may be entered have to be applied before this point.
  auto byte = [](std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
  switch (field.shape) {
    case Decimal:
      image[p] = byte(partialIntValue(text));
      return;
    case Hex:
      image[p] = byte(hexFieldValue(text));
      return;
    case DecimalWord: {
      const std::int32_t value = partialIntValue(text);
      image[p] = byte(value);
      image[p + 1] = byte(value >> 8);
      return;
    }
    case HexWord:
    case PaddedWord: {
      // Both shapes store the high byte first and differ only in how the text is read: 0x1234 puts
      // 0x12 at p and 0x34 at p + 1.
      const std::int32_t value =
          field.shape == HexWord ? hexFieldValue(text) : partialIntValue(text);
      image[p] = byte(value >> 8);
      image[p + 1] = byte(value);
      return;
    }
    case Text:
      break;
  }
  // Writes the whole slot, with zeros after the text, so nothing of a longer earlier text remains.
  // Characters beyond slotBytes are dropped.
  for (int i = 0; i < field.slotBytes; ++i)
    image[p + i] = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i]) : 0;
}

// The index serves kEditFields and the form's texts alike. An unknown name throws, since no
// element could be returned for it; findEditField is the way to ask whether a name exists.
std::size_t editIndex(std::string_view name) {
  for (std::size_t i = 0; i < kEditFields.size(); ++i)
    if (name == kEditFields[i].name) return i;
  throw std::invalid_argument("The general settings have no field " + std::string(name));
}

// The control's name alone is not enough, because the zone list has three entries told apart by
// item. Check boxes that stand alone are found with item -1.
std::size_t checkIndex(std::string_view control, int item) {
  for (std::size_t i = 0; i < kCheckFields.size(); ++i)
    if (control == kCheckFields[i].control && item == kCheckFields[i].item) return i;
  throw std::invalid_argument("The general settings have no check " + std::string(control) +
                              " item " + std::to_string(item));
}

std::size_t choiceIndex(std::string_view control) {
  for (std::size_t i = 0; i < kChoiceFields.size(); ++i)
    if (control == kChoiceFields[i].control) return i;
  throw std::invalid_argument("The general settings have no radio group " + std::string(control));
}

}  // namespace

std::span<const EditField, kEditFieldCount> editFields() {
  return kEditFields;
}

std::span<const CheckField, kCheckFieldCount> checkFields() {
  return kCheckFields;
}

std::span<const CheckByte> checkBytes() {
  return kCheckBytes;
}

std::span<const ChoiceField, kChoiceFieldCount> choiceFields() {
  return kChoiceFields;
}

// The pointer leads into the constant table and stays valid for the whole run; null means that
// there is no such field.
const EditField* findEditField(std::string_view name) {
  for (const auto& field : kEditFields)
    if (name == field.name) return &field;
  return nullptr;
}

std::string& GeneralSettingsForm::text(std::string_view name) {
  return texts[editIndex(name)];
}

const std::string& GeneralSettingsForm::text(std::string_view name) const {
  return texts[editIndex(name)];
}

bool& GeneralSettingsForm::check(std::string_view control, int item) {
  return checks[checkIndex(control, item)];
}

bool GeneralSettingsForm::check(std::string_view control, int item) const {
  return checks[checkIndex(control, item)];
}

int& GeneralSettingsForm::choice(std::string_view control) {
  return choices[choiceIndex(control)];
}

int GeneralSettingsForm::choice(std::string_view control) const {
  return choices[choiceIndex(control)];
}

// The lowest set bit among bits 0 to 5 decides: 0x04 gives item 3, and 0x06 gives item 2. With
// none of them set the answer is item 0, even if bit 6 or 7 is set.
int inOutItem(std::uint8_t bits) {
  for (int k = 0; k <= 5; ++k)
    if ((bits >> k) & 1) return k + 1;
  return 0;
}

std::uint8_t inOutBits(int item) {
  // Also keeps -1 out of the shift below, where a negative count is undefined.
  if (item <= 0) return 0;  // no item chosen writes what item 0 writes
  // Item 1 gives 0x01, item 3 gives 0x04 and item 6 gives 0x20, the inverse of inOutItem.
  return static_cast<std::uint8_t>((1u << item) >> 1);
}

// -1 stands for no item chosen, and 6 is the highest item inOutItem returns. A stored 9 becomes 6,
// a stored -5 becomes -1.
int clampItemIndex(int value) {
  return value < -1 ? -1 : (value > 6 ? 6 : value);
}

// Reads only what the tables name; the form holds no copy of the other bytes, so the caller must
// keep the image for formIntoImage.
GeneralSettingsForm imageToForm(const SettingsImageBytes& image) {
  GeneralSettingsForm form;
  for (std::size_t i = 0; i < kEditFields.size(); ++i)
    form.texts[i] = shownText(kEditFields[i], image);
  for (std::size_t i = 0; i < kCheckFields.size(); ++i)
    form.checks[i] = (image[kCheckFields[i].position] & kCheckFields[i].imageBit) != 0;
  for (std::size_t i = 0; i < kChoiceFields.size(); ++i)
    form.choices[i] = inOutItem(image[kChoiceFields[i].position]);
  return form;
}

void formIntoImage(const GeneralSettingsForm& form, SettingsImageBytes& image) {
  // Shown-only fields are skipped, so their bytes keep what the image already held.
  for (std::size_t i = 0; i < kEditFields.size(); ++i)
    if (!kEditFields[i].shownOnly) takeBack(kEditFields[i], form.texts[i], image);
  // These bytes are rebuilt from their fixed bits before the checks are added, which is how an
  // unchecked box clears its bit. Position 8 with zone items 0 and 2 checked becomes 0x08 | 0x01 |
  // 0x04 = 0x0D. Bits that neither a check nor fixedBits covers end up 0.
  for (const auto& byte : kCheckBytes) image[byte.position] = byte.fixedBits;
  for (std::size_t i = 0; i < kCheckFields.size(); ++i)
    if (form.checks[i]) image[kCheckFields[i].position] |= kCheckFields[i].imageBit;
  for (std::size_t i = 0; i < kChoiceFields.size(); ++i)
    image[kChoiceFields[i].position] = inOutBits(form.choices[i]);
}

void saveGcf(IniFile& file, const GeneralSettingsForm& form) {
  // Every key in one rewrite of the file.
  file.beginBatch();
  for (std::size_t i = 0; i < kEditFields.size(); ++i)
    if (kEditFields[i].inGcf) file.writeString(kGcfSection, kEditFields[i].name, form.texts[i]);
  // The checks are grouped by key: each key is written once, after its last bit.
  int value = 0;
  // Entries with the same key must stay next to each other in kCheckFields; if they were split,
  // the key would be written twice and the later value would replace the earlier one. Zone items 0
  // and 2 checked give 1 + 4, so the key is written as 5.
  for (std::size_t i = 0; i < kCheckFields.size(); ++i) {
    if (form.checks[i]) value |= kCheckFields[i].gcfBit;
    // The test for the last entry comes first, so that entry i + 1 is never read past the end.
    // string_view makes the comparison one of characters, not of pointers.
    const bool lastOfKey = i + 1 == kCheckFields.size() ||
                           std::string_view(kCheckFields[i + 1].gcfKey) != kCheckFields[i].gcfKey;
    if (!lastOfKey) continue;
    file.writeInteger(kGcfSection, kCheckFields[i].gcfKey, value);
    value = 0;
  }
  for (std::size_t i = 0; i < kChoiceFields.size(); ++i)
    file.writeInteger(kGcfSection, kChoiceFields[i].gcfKey, form.choices[i]);
  file.commitBatch();
}

void loadGcf(const IniFile& file, GeneralSettingsForm& form) {
  // A file that is there but cannot be read would empty every field.
  file.requireReadable();
  // A missing key empties its text, just as a missing number below clears the check or selects
  // item 0. Fields that are shown only or not kept in the file retain what the form held.
  for (std::size_t i = 0; i < kEditFields.size(); ++i)
    if (kEditFields[i].inGcf && !kEditFields[i].shownOnly)
      form.texts[i] = file.readString(kGcfSection, kEditFields[i].name, "");
  std::map<std::string_view, int> values;  // each integer key read once
  for (std::size_t i = 0; i < kCheckFields.size(); ++i) {
    const std::string_view key = kCheckFields[i].gcfKey;
    if (!values.count(key)) values[key] = file.readInteger(kGcfSection, std::string(key), 0);
    form.checks[i] = (values[key] & kCheckFields[i].gcfBit) != 0;
  }
  // The file may hold any number, so it is brought into the range that inOutBits and the radio
  // group work with.
  for (std::size_t i = 0; i < kChoiceFields.size(); ++i)
    form.choices[i] = clampItemIndex(file.readInteger(kGcfSection, kChoiceFields[i].gcfKey, 0));
}

FileRequest gcfFileRequest(bool save) {
  FileRequest request;
  request.save = save;
  request.filter = "General settings|*.gcf";
  request.defaultSuffix = "gcf";
  request.initialName = "*.gcf";
  request.directory = ".";
  request.confirmOverwrite = false;
  return request;
}

// False means cancelled or failed. A failure has already been shown to the user, so the caller
// need not report it again.
bool saveGcfFile(const GeneralSettingsForm& form) {
  const auto path = prompts().fileName(gcfFileRequest(true));
  if (!path) return false;
  try {
    // All keys or none: a save that fails leaves the file as it was.
    writeIniWhole(*path, [&](IniFile& file) { saveGcf(file, form); });
    return true;
  } catch (const std::exception& error) {
    showStandardError(error.what());
    return false;
  }
}

bool loadGcfFile(GeneralSettingsForm& form) {
  const auto path = prompts().fileName(gcfFileRequest(false));
  if (!path) return false;
  try {
    // Starts from the current form rather than an empty one, because loadGcf leaves some fields
    // untouched and those must keep their texts. The caller's form is replaced only after the load
    // has gone through without a throw.
    GeneralSettingsForm loaded = form;  // all or nothing
    loadGcf(IniFile(*path), loaded);
    form = loaded;
    return true;
  } catch (const std::exception& error) {
    showStandardError(error.what());
    return false;
  }
}

// Going through the form lets the file change only what the form covers, and fields the file does
// not supply by design come from the image. If loadGcf throws, the image is still unchanged, since
// it is written last.
void applyGcf(const IniFile& file, SettingsImageBytes& image) {
  GeneralSettingsForm form = imageToForm(image);
  loadGcf(file, form);
  formIntoImage(form, image);
}

}  // namespace tovral
