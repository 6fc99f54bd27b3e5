// Widget-free rules of the General settings dialog's fields: the range
// tables and the check of a field when it is left, the
// conversion of the numeric fields into the settings image, and the .gcf
// settings file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/config/SettingsLayout.h"
#include "core/link/IniFile.h"
#include "core/link/KeyFilter.h"

namespace tovral {

// Inclusive bounds of the range numbers 1 to 14; entry i belongs to range
// number i + 1. A field keeps its range number in its Tag.
inline constexpr std::array<std::uint16_t, 14> RangeMin{1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
inline constexpr std::array<std::uint16_t, 14> RangeMax{255, 255, 65535, 255,  3600, 3600, 255,
                                                        255, 255, 23,    4095, 25,   25,   9};

inline constexpr const char* kInvalidFormat = "Invalid format!";

// A range number is one of 1 to 14; any other Tag means "not checked".
bool hasRange(int rangeNumber);
// The range label's caption, e.g. "(1..255)"; requires hasRange.
std::string rangeLabelText(int rangeNumber);

// The whole text as a decimal number: blanks around it, an optional sign,
// digits with an optional "." fraction and an optional exponent. Nothing when
// the text is empty or not such a number as a whole.
std::optional<double> parseDecimalNumber(std::string_view text);

// The message a field earns when it is left: "Invalid format!", or the
// field's caption followed by "<" or ">" and the bound it broke. Nothing when
// the text lies within the bounds or the range number is not one.
std::optional<std::string> rangeError(std::string_view text, int rangeNumber,
                                      const std::string& caption);

// Integer text read as the numeric fields are committed: leading blanks
// skipped, an optional sign, "$" or "0x" for hexadecimal; reading stops
// without a report at the first character that does not belong or where the
// value would overflow 32 bits, and the part read so far is the value (0 for
// nothing read).
std::int32_t partialIntValue(std::string_view text);
// Hexadecimal digits of either case: the text read with "$" in front.
std::int32_t hexFieldValue(std::string_view text);

// The texts and boxes that the dialog itself commits on OK.
struct NumericFieldTexts {
  std::string e_Rt, e_Siz, e__TfCID, e_TT, e_Bl, e_bn, e_tf, e_pin, e_sPin, e_ufc, e_eId;
  std::string e_112, e_113, e_114, e_115;
  std::array<bool, 3> zones{};  // Zone1 to Zone3; Zone4 is never read
  bool contactIdOn = false;     // e_CID_ON
  bool siaIpFormat = false;     // e_SIA_for
};

// Image positions of the committed fields. The pins stay in machine order
// (low byte first) in the image; the transfer swaps them for the device.

// Converts the fields and stores them into the image (at least 23 bytes);
// values too wide are cut to the width of their place. Nothing is checked.
void commitNumericFields(const NumericFieldTexts& fields, std::span<std::uint8_t> image);

// .gcf files: section "GCF", the text fields in this order, then the five
// integer keys. e_eId is never stored.
inline constexpr const char* kGcfSection = "GCF";
inline constexpr std::array<const char*, 28> kGcfTextKeys{
    "e_Rt",      "e_TT",  "e_Bl",     "e_bn",      "e_tf",      "e_pin",         "e_sPin",
    "e_ufc",     "e_Siz", "e__TfCID", "e_U01_Tlf", "e_U02_Tlf", "e_U03_Tlf",     "e_U04_Tlf",
    "e_Op_name", "e_112", "e_113",    "e_114",     "e_115",     "e_APN",         "e_Sim",
    "e_Port",    "e_IP",  "e_TlfIp",  "e_Login",   "e_PSW",     "e_Domain_Name", "e_DNS_S_IP"};

struct GcfSettings {
  std::map<std::string, std::string> texts;  // by key; a key not held is empty text
  std::array<bool, 3> zones{};               // e_z24 bits 0 to 2
  bool forceOfflineBatLow = false;           // M_GFG_Reg bit 1
  bool forceOfflinePwrFail = false;          // M_GFG_Reg bit 2
  bool contactIdOn = false;                  // ContactID_module_ON bit 0
  bool siaIpFormat = false;                  // ContactID_module_ON bit 2
  int inOut3 = 0;                            // item index, -1 for none
  int inOut4 = 0;
};

// Radio group items are 0 to 6; below that means no item (-1).
int clampItemIndex(int value);

// Writes the "GCF" keys in file order; throws IniWriteError at the first key
// that cannot be written (the keys before it stay written).
void saveGcf(IniFile& file, const GcfSettings& settings);
// Reads every key; a missing key gives empty text or 0, so a missing file
// reads as one without keys. Item indexes come back clamped.
GcfSettings loadGcf(const IniFile& file);

}  // namespace tovral
