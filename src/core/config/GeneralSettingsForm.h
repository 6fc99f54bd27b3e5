// The General settings dialog's content without widgets. Every field stands
// once in the tables below: its control's name (which is also its .gcf key),
// its key filter, range number and length limit, and where it lives in the
// settings image. The dialog binds its widgets to a GeneralSettingsForm; the
// conversions image <-> form and form <-> .gcf file are here.
//
// The image is in device order throughout: the module PIN and the SIM PIN
// are high byte first there, the zones response time low byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/action/Prompts.h"
#include "core/config/KeyFilter.h"
#include "core/config/SettingsImage.h"
#include "core/files/IniFile.h"

namespace tovral {

// How an edit field shows its place in the image and how its text goes back.
enum class FieldShape {
  Decimal,      // one byte, "%d"
  DecimalWord,  // 16 bits low byte first, "%d"
  Hex,          // one byte, "%2.2X", taken back as hexadecimal text
  HexWord,      // 16 bits high byte first, "%4.4X", taken back as hexadecimal text
  PaddedWord,   // 16 bits high byte first, "%4.4d"
  Text,         // a text slot: shown up to its first zero byte, taken back zero-filled
};

struct EditField {
  const char* name;  // the edit control, and its key in a .gcf file
  KeyFilter filter;
  int range;      // range number 1 to 14 (the control's Tag); 0: never checked
  int maxLength;  // what the user may type; the program may put in more
  FieldShape shape;
  int position;            // image position of its first byte
  int shownBytes = 0;      // text: bytes looked at when shown
  int slotBytes = 0;       // text: bytes zero-filled and written into when taken back
  bool shownOnly = false;  // the device's value, shown; never taken back nor loaded
  bool inGcf = true;       // kept in .gcf files
};

// A check box, or an item of the check list e_z24: one bit of an image byte
// and one bit of an integer .gcf key.
struct CheckField {
  const char* control;
  int item;  // item of the check list; -1 for a check box
  int position;
  std::uint8_t imageBit;
  const char* gcfKey;
  int gcfBit;
};

// Image bytes made of check bits: when taken back, the byte becomes its fixed
// bits plus the bits of its checked fields; every other bit is cleared.
struct CheckByte {
  int position;
  std::uint8_t fixedBits;
};

// A radio group: the item chosen, 0 to 6, or -1 for none.
struct ChoiceField {
  const char* control;
  int position;
  const char* gcfKey;
};

inline constexpr std::size_t kEditFieldCount = 29;
inline constexpr std::size_t kCheckFieldCount = 7;
inline constexpr std::size_t kChoiceFieldCount = 2;

// In the dialog's component order, which is the order of the .gcf keys.
std::span<const EditField, kEditFieldCount> editFields();
std::span<const CheckField, kCheckFieldCount> checkFields();
std::span<const CheckByte> checkBytes();
std::span<const ChoiceField, kChoiceFieldCount> choiceFields();

// Nothing when the dialog has no such edit field.
const EditField* findEditField(std::string_view name);

// The check list item that is shown checked and cannot be changed: zone 4 is
// around the clock on every device.
inline constexpr const char* kZoneList = "e_z24";
inline constexpr int kFixedZoneItem = 3;

// What the dialog shows: texts as bytes, one per edit field; check states;
// radio items. A fresh form is what a fresh dialog shows: empty texts,
// nothing checked, no item chosen.
struct GeneralSettingsForm {
  std::array<std::string, kEditFieldCount> texts;
  std::array<bool, kCheckFieldCount> checks{};
  std::array<int, kChoiceFieldCount> choices{-1, -1};

  // By control name; an unknown name is a programming error (invalid_argument).
  std::string& text(std::string_view name);
  const std::string& text(std::string_view name) const;
  bool& check(std::string_view control, int item = -1);
  bool check(std::string_view control, int item = -1) const;
  int& choice(std::string_view control);
  int choice(std::string_view control) const;

  bool operator==(const GeneralSettingsForm&) const = default;
};

// The image as the dialog shows it.
GeneralSettingsForm imageToForm(const SettingsImageBytes& image);
// What the dialog gives back after OK, into the image: every field but the
// shown-only ones. The bytes no field owns (position 7, the Tlf Number) keep
// what was read. Texts longer than their slot are cut, numbers are read as far
// as they go and cut to their width; nothing is checked.
void formIntoImage(const GeneralSettingsForm& form, SettingsImageBytes& image);

// The rules one field at a time.
int inOutItem(std::uint8_t bits);  // first set bit k of 0..5 -> k + 1, none -> 0
std::uint8_t inOutBits(int item);  // (1 << item) >> 1; nothing chosen -> 0
int clampItemIndex(int value);     // -1 (none) to 6

// .gcf files: section "GCF", the text of every field kept in the file in
// component order, then "e_z24", "M_GFG_Reg", "ContactID_module_ON",
// "IN_OUT3_config" and "IN_OUT4_config" as decimal integers.
inline constexpr const char* kGcfSection = "GCF";
// Writes every key in one rewrite of the file; throws IniWriteError when it
// cannot be written, and the file then stays as it was.
void saveGcf(IniFile& file, const GeneralSettingsForm& form);
// Sets every field the file keeps, except the shown-only ones: a missing key
// gives empty text or 0, so a missing file reads as one without keys. Items
// come back clamped. A file that is there but cannot be read (a folder, a
// device, no permission, over the size or line limit) throws IniReadError
// before any field is set.
void loadGcf(const IniFile& file, GeneralSettingsForm& form);

// Load and Save with the file dialog ("General settings|*.gcf" in the working
// directory). False when the user cancelled or the file could not be written;
// the error has then been shown in the standard error box.
FileRequest gcfFileRequest(bool save);
bool saveGcfFile(const GeneralSettingsForm& form);
bool loadGcfFile(GeneralSettingsForm& form);

// A .gcf file put into an image without any dialog: as if the image were
// shown, the file loaded and OK confirmed.
void applyGcf(const IniFile& file, SettingsImageBytes& image);

}  // namespace tovral
