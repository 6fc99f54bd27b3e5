// Numbers as the device writes and reads them in text: hexadecimal bytes and
// addresses, decimal counts.
#pragma once

#include <cstddef>
#include <string>

namespace devsim {

// 0 to 15, or -1 for a character that is no hexadecimal digit (either case).
int hexDigit(char c);
// Two hexadecimal digits, upper or lower case.
std::string hexByte(unsigned value, bool upper);
// Hexadecimal text of at least minDigits digits; too many digits to fit is a failure.
bool parseHex(const std::string& text, std::size_t minDigits, long& value);
// Decimal digits only, at most nine of them.
bool parseDecimal(const std::string& text, long& value);

}  // namespace devsim
