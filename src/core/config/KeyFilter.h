// Which typed characters an input field lets through: the one rule behind the
// digit filters of every dialog. A filter tests the character the key types
// (a letter upper-cased for the test only) and the field silently discards
// what it does not accept, control characters included; text that the program
// puts into a field is never filtered.
#pragma once

namespace tovral {

enum class KeyFilter {
  None,                    // everything
  Digits,                  // 0 to 9, and backspace
  HexDigits,               // 0 to 9, A to F in either case, and backspace
  DigitsAndDots,           // 0 to 9 and ".", anywhere and any number of them, and backspace
  DigitsWithoutBackspace,  // 0 to 9 and nothing else: deleting takes the Delete key
};

bool keyAccepted(KeyFilter filter, char32_t ch);

}  // namespace tovral
