/*
 * Decides for one typed character whether a filter lets it through, from its two arguments alone.
 */
#include "core/config/KeyFilter.h"

namespace tovral {

bool keyAccepted(KeyFilter filter, char32_t ch) {
  constexpr char32_t kBackspace = 8;
  if (filter == KeyFilter::None) return true;
  // Backspace has to be settled before the switch, whose digit, letter and dot tests would refuse
  // it.
  if (ch == kBackspace) return filter != KeyFilter::DigitsWithoutBackspace;
  const char32_t upper = (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch;
  const bool digit = upper >= '0' && upper <= '9';
  switch (filter) {
    case KeyFilter::Digits:
    case KeyFilter::DigitsWithoutBackspace:
      return digit;
    case KeyFilter::HexDigits:
      return digit || (upper >= 'A' && upper <= 'F');
    case KeyFilter::DigitsAndDots:
      return digit || upper == '.';
    case KeyFilter::None:
      break;
  }
  return true;
}

}  // namespace tovral
