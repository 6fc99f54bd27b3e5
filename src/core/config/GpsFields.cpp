/*
 * Turns the texts of the settings dialog's numeric fields into numbers, and moves the settings
 * into the image and to and from .gcf files. Numbers are read in two ways: rangeError takes the
 * whole text as a double through parseDecimalNumber, while commitNumericFields takes as much as
 * reads as an integer through partialIntValue and hexFieldValue. The commit does not call the
 * range check, so a caller that wants the bounds kept must run rangeError first. saveGcf and
 * loadGcf carry the texts unconverted and pack the flags into integer keys. Nothing is remembered
 * between calls.
 */
#include "core/config/GpsFields.h"

#include <charconv>
#include <limits>

#include "core/link/Hex.h"

namespace tovral {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Keeps the low eight bits only, so 300 is stored as 44; pos is not checked against the length of
// the image.
void putByte(std::span<std::uint8_t> image, int pos, std::int32_t value) {
  image[static_cast<std::size_t>(pos)] = static_cast<std::uint8_t>(value & 0xFF);
}

// 16-bit values sit low byte first while the dialog works on the image.
void putWord(std::span<std::uint8_t> image, int pos, std::int32_t value) {
  putByte(image, pos, value);
  // Needs no mask of its own, as putByte cuts it: 3600 is 0x0E10, so 0x10 goes to pos and 0x0E to
  // pos + 1.
  putByte(image, pos + 1, value >> 8);
}

constexpr const char* kZonesKey = "e_z24";
constexpr const char* kRegKey = "M_GFG_Reg";
constexpr const char* kContactIdKey = "ContactID_module_ON";
constexpr const char* kInOut3Key = "IN_OUT3_config";
constexpr const char* kInOut4Key = "IN_OUT4_config";

}  // namespace

bool hasRange(int rangeNumber) {
  return rangeNumber >= 1 && rangeNumber <= 14;
}

std::string rangeLabelText(int rangeNumber) {
  const auto i = static_cast<std::size_t>(rangeNumber - 1);
  return "(" + std::to_string(RangeMin[i]) + ".." + std::to_string(RangeMax[i]) + ")";
}

std::optional<double> parseDecimalNumber(std::string_view text) {
  std::size_t pos = 0;
  const std::size_t end = text.find_last_not_of(' ') + 1;  // npos + 1 == 0 for all blanks
  while (pos < end && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

  // The mantissa starts after the sign because from_chars refuses a leading "+"; a minus is
  // remembered and applied at the end.
  const std::size_t mantissaStart = pos;
  std::size_t digits = 0;
  while (pos < end && isDigit(text[pos])) ++pos, ++digits;
  if (pos < end && text[pos] == '.') {
    ++pos;
    while (pos < end && isDigit(text[pos])) ++pos, ++digits;
  }
  // Digits on either side of the point count, so "5." and ".5" pass while "", "-" and "." do not.
  if (digits == 0) return std::nullopt;
  if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exp = pos + 1;
    if (exp < end && (text[exp] == '+' || text[exp] == '-')) ++exp;
    // An "e" needs at least one digit after it; without this test "1e" would get past the grammar
    // check.
    if (exp >= end || !isDigit(text[exp])) return std::nullopt;
    while (exp < end && isDigit(text[exp])) ++exp;
    pos = exp;
  }
  if (pos != end) return std::nullopt;

  double value = 0;
  const char* first = text.data() + mantissaStart;
  // The scan above has already fixed the grammar, so words from_chars knows, such as "inf" and
  // "nan", never reach it.
  const auto [ptr, ec] = std::from_chars(first, text.data() + end, value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: decide by the order of magnitude, huge being above
    // every bound and tiny counting as zero.
    long magnitude = 0;
    std::size_t i = mantissaStart;
    while (i < end && text[i] == '0') ++i;
    for (; i < end && isDigit(text[i]); ++i) ++magnitude;
    const auto e = text.find_first_of("eE", mantissaStart);
    if (e != std::string_view::npos) {
      std::size_t j = e + 1;
      const bool minus = text[j] == '-';
      if (text[j] == '+' || minus) ++j;
      long exponent = 0;
      // The cap on the exponent keeps a long run of digits from overflowing. For "1e400" the
      // magnitude is 1 + 400, giving infinity; for "1e-400" it is 1 - 400, giving zero.
      for (; j < end && exponent < 100000; ++j) exponent = exponent * 10 + (text[j] - '0');
      magnitude += minus ? -exponent : exponent;
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != text.data() + end) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Range number 3 spans 1 to 65535, so "70000" under the caption "X" gives "X>65535". Text that is
// no number is reported before any bound is compared.
std::optional<std::string> rangeError(std::string_view text, int rangeNumber,
                                      const std::string& caption) {
  if (!hasRange(rangeNumber)) return std::nullopt;
  const auto value = parseDecimalNumber(text);
  if (!value) return std::string(kInvalidFormat);
  const auto i = static_cast<std::size_t>(rangeNumber - 1);
  if (*value < RangeMin[i]) return caption + "<" + std::to_string(RangeMin[i]);
  if (*value > RangeMax[i]) return caption + ">" + std::to_string(RangeMax[i]);
  return std::nullopt;
}

std::int32_t partialIntValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';

  bool hex = false;
  if (pos < text.size() && text[pos] == '$') {
    hex = true;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' &&
             (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }

  std::int64_t value = 0;
  if (hex) {
    // Eight hexadecimal digits fill the 32 bits; a ninth would overflow.
    for (; pos < text.size(); ++pos) {
      const int d = hexDigitValue(text[pos]);
      // Testing the value instead of counting digits lets leading zeros through: another digit is
      // taken only while the top four of the 32 bits are still free.
      if (d < 0 || value > 0x0FFFFFFF) break;
      value = value * 16 + d;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Negating as unsigned wraps instead of overflowing: "-$10" becomes 0xFFFFFFF0, which is -16,
    // and "$FFFFFFFF" comes back as -1.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  // The negative side reaches one further, so that -2147483648 can be read in full.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    const std::int64_t next = value * 10 + (text[pos] - '0');
    // The digit that would overflow is dropped and the rest kept: "2147483648" gives 214748364.
    if (next > limit) break;
    value = next;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

// With "$" in front, the text is past the point where blanks and signs are skipped, so either of
// them at its start ends the reading with 0.
std::int32_t hexFieldValue(std::string_view text) {
  std::string prefixed = "$";
  prefixed += text;
  return partialIntValue(prefixed);
}

// The choice of reader decides what a text means: "10" is stored as 10 through partialIntValue but
// as 16 through hexFieldValue. Each byte is replaced whole, so no earlier bits of it survive.
void commitNumericFields(const NumericFieldTexts& f, std::span<std::uint8_t> image) {
  using namespace pos;
  putWord(image, kRt, partialIntValue(f.e_Rt));
  putByte(image, kSiz, partialIntValue(f.e_Siz));
  putByte(image, kTfCID, partialIntValue(f.e__TfCID));
  putByte(image, kContactID, (f.contactIdOn ? 0x01 : 0) | (f.siaIpFormat ? 0x04 : 0));
  // Bit 3 is set whatever the boxes say; with zones[0] and zones[2] checked the byte is 0x0D.
  putByte(image, kZones,
          0x08 | (f.zones[0] ? 0x01 : 0) | (f.zones[1] ? 0x02 : 0) | (f.zones[2] ? 0x04 : 0));
  putByte(image, kTT, partialIntValue(f.e_TT));
  putByte(image, kBl, partialIntValue(f.e_Bl));
  putByte(image, kBn, partialIntValue(f.e_bn));
  putByte(image, kTf, hexFieldValue(f.e_tf));
  putWord(image, kPin, hexFieldValue(f.e_pin));
  putWord(image, kSPin, partialIntValue(f.e_sPin));
  putByte(image, kUfc, hexFieldValue(f.e_ufc));
  putByte(image, kEId, partialIntValue(f.e_eId));
  putByte(image, k112, partialIntValue(f.e_112));
  putByte(image, k113, partialIntValue(f.e_113));
  putByte(image, k114, partialIntValue(f.e_114));
  putByte(image, k115, partialIntValue(f.e_115));
}

int clampItemIndex(int value) {
  return value < -1 ? -1 : (value > 6 ? 6 : value);
}

void saveGcf(IniFile& file, const GcfSettings& s) {
  for (const char* key : kGcfTextKeys) {
    const auto it = s.texts.find(key);
    // A text absent from the map is written as an empty string, so an older value under that key
    // does not stay in the file.
    file.writeString(kGcfSection, key, it == s.texts.end() ? std::string() : it->second);
  }
  file.writeInteger(kGcfSection, kZonesKey,
                    (s.zones[0] ? 1 : 0) | (s.zones[1] ? 2 : 0) | (s.zones[2] ? 4 : 0));
  file.writeInteger(kGcfSection, kRegKey,
                    (s.forceOfflineBatLow ? 2 : 0) | (s.forceOfflinePwrFail ? 4 : 0));
  file.writeInteger(kGcfSection, kContactIdKey, (s.contactIdOn ? 1 : 0) | (s.siaIpFormat ? 4 : 0));
  // Item indexes are written as they are; the clamping happens when loadGcf reads them.
  file.writeInteger(kGcfSection, kInOut3Key, s.inOut3);
  file.writeInteger(kGcfSection, kInOut4Key, s.inOut4);
}

GcfSettings loadGcf(const IniFile& file) {
  GcfSettings s;
  for (const char* key : kGcfTextKeys) s.texts[key] = file.readString(kGcfSection, key, "");
  const int zones = file.readInteger(kGcfSection, kZonesKey, 0);
  // Bits above the lowest three are ignored, so a stored 13 (binary 1101) checks zones[0] and
  // zones[2].
  for (int i = 0; i < 3; ++i) s.zones[static_cast<std::size_t>(i)] = (zones >> i) & 1;
  const int reg = file.readInteger(kGcfSection, kRegKey, 0);
  s.forceOfflineBatLow = reg & 0x02;
  s.forceOfflinePwrFail = reg & 0x04;
  const int contactId = file.readInteger(kGcfSection, kContactIdKey, 0);
  s.contactIdOn = contactId & 0x01;
  s.siaIpFormat = contactId & 0x04;
  // A missing key reads as 0, which chooses the first item; only a stored negative number gives
  // -1.
  s.inOut3 = clampItemIndex(file.readInteger(kGcfSection, kInOut3Key, 0));
  s.inOut4 = clampItemIndex(file.readInteger(kGcfSection, kInOut4Key, 0));
  return s;
}

}  // namespace tovral
