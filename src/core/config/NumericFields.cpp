/*
 * Reads the text of a numeric field in two ways and keeps no state. For the check, rangeError has
 * parseDecimalNumber take the whole text as a double and compares it with the bounds of its range
 * number. For the commit, partialIntValue takes the longest part that reads as a 32-bit integer
 * and reports nothing, and hexFieldValue sends hexadecimal text down the same path.
 */
#include "core/config/NumericFields.h"

#include <charconv>
#include <limits>

#include "core/protocol/Hex.h"

namespace tovral {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool hasRange(int rangeNumber) {
  return rangeNumber >= 1 && rangeNumber <= 14;
}

// The index is not checked here, so a number outside 1 to 14 would read past the tables; number 10
// gives "(0..23)".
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

  const std::size_t mantissaStart = pos;
  std::size_t digits = 0;
  while (pos < end && isDigit(text[pos])) ++pos, ++digits;
  if (pos < end && text[pos] == '.') {
    ++pos;
    while (pos < end && isDigit(text[pos])) ++pos, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exp = pos + 1;
    if (exp < end && (text[exp] == '+' || text[exp] == '-')) ++exp;
    if (exp >= end || !isDigit(text[exp])) return std::nullopt;
    while (exp < end && isDigit(text[exp])) ++exp;
    pos = exp;
  }
  // Anything left over, such as a blank or letter between digits, makes the whole text invalid.
  if (pos != end) return std::nullopt;

  double value = 0;
  const char* first = text.data() + mantissaStart;
  const auto [ptr, ec] = std::from_chars(first, text.data() + end, value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: decide by the order of magnitude, huge being above
    // every bound and tiny counting as zero.
    long magnitude = 0;
    std::size_t i = mantissaStart;
    while (i < end && text[i] == '0') ++i;
    // Counts the digits before the point without leading zeros; the exponent is then added, and
    // only the sign of the sum matters.
    for (; i < end && isDigit(text[i]); ++i) ++magnitude;
    const auto e = text.find_first_of("eE", mantissaStart);
    if (e != std::string_view::npos) {
      std::size_t j = e + 1;
      const bool minus = text[j] == '-';
      if (text[j] == '+' || minus) ++j;
      long exponent = 0;
      for (; j < end && exponent < 100000; ++j) exponent = exponent * 10 + (text[j] - '0');
      magnitude += minus ? -exponent : exponent;
    }
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != text.data() + end) {
    return std::nullopt;
  }
  // "-0" gives a negative zero, which compares equal to 0 and so meets a lower bound of 0.
  return negative ? -value : value;
}

std::optional<std::string> rangeError(std::string_view text, int rangeNumber,
                                      const std::string& caption) {
  if (!hasRange(rangeNumber)) return std::nullopt;
  const auto value = parseDecimalNumber(text);
  // Empty text ends here too, so a field with a range cannot be left blank without a message.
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
      // Stops at the first character that is no hexadecimal digit, or once eight significant
      // digits are held.
      if (d < 0 || value > 0x0FFFFFFF) break;
      value = value * 16 + d;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    // The sum is formed in 64 bits, so it can be compared with the limit before anything
    // overflows.
    const std::int64_t next = value * 10 + (text[pos] - '0');
    if (next > limit) break;
    value = next;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t hexFieldValue(std::string_view text) {
  // "1F" becomes "$1F" and gives 31; a text with its own "$" would stop at that second sign and
  // give 0.
  std::string prefixed = "$";
  prefixed += text;
  return partialIntValue(prefixed);
}

}  // namespace tovral
