/*
 * Converts between numbers and their digits without throwing. Both parsers report failure by
 * returning false, and value may then hold the digits read so far, so a caller must look at the
 * result first.
 */
#include "devsim/NumberText.h"

#include <cstdio>

namespace devsim {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only the low byte is written: 0x1AB gives "AB".
std::string hexByte(unsigned value, bool upper) {
  char text[3];
  std::snprintf(text, sizeof text, upper ? "%02X" : "%02x", value & 0xFF);
  return text;
}

bool parseHex(const std::string& text, std::size_t minDigits, long& value) {
  // Eight digits at most, so that the value fits a long wherever it is 32 bits.
  if (text.size() < minDigits || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    const int d = hexDigit(c);
    if (d < 0) return false;
    value = value * 16 + d;
  }
  return true;
}

bool parseDecimal(const std::string& text, long& value) {
  // Nine digits reach 999999999 at most, which also fits a 32-bit int.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace devsim
