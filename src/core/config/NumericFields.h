// The numeric fields of the General settings dialog without widgets: the
// range tables, the check of a field's text when the field is left, and how
// the commit reads a field's text as an integer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tovral
